/* A long converted to float gives the nearest single, a value half-way
   between two singles giving the one with the even last bit, whether the
   compiler converts a known value or the run time converts a variable.
   Singles between 2^24 and 2^25 are 2 apart, between 2^30 and 2^31 128
   apart. Each line prints the bits of the conversion of a variable whose
   value the optimizer knows, then of a volatile one. */
#include <stdio.h>

static unsigned long bits(float f)
{
    return *(unsigned long *)&f;
}

volatile long v;
volatile unsigned long vu;

static void show(const char *what, float known, long value)
{
    v = value;
    printf("%s: %08lX %08lX\n", what, bits(known), bits((float)v));
}

int main(void)
{
    long a, b, c, d, e, f, g;
    unsigned long u, w;

    a = 100000L;
    show("16777217", (float)(a * 167 + 77217L), 16777217L);
    b = -16777217L;
    show("-16777217", (float)b, -16777217L);
    c = 16777219L;
    show("16777219", (float)c, 16777219L);
    d = 16777221L;
    show("16777221", (float)d, 16777221L);
    e = 2147483456L;
    show("2147483456", (float)e, 2147483456L);
    f = 2147483647L;
    show("2147483647", (float)f, 2147483647L);
    g = 12345L;
    show("12345", (float)g, 12345L);
    u = 4294967295UL;
    vu = 4294967295UL;
    printf("4294967295u: %08lX %08lX\n", bits((float)u), bits((float)vu));
    w = 4294967040UL;
    vu = 4294967040UL;
    printf("4294967040u: %08lX %08lX\n", bits((float)w), bits((float)vu));
    return 0;
}
