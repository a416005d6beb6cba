/* Static and automatic initializers: scalars, partly initialized arrays
   (the rest zero), arrays sized by their initializer, strings into char
   arrays, nested aggregates, a structure with a long run of zeros between
   its values, pointers to globals, longs and floats, static locals that keep
   their value between calls, and automatic aggregates initialized on every
   entry. */
#include "out.h"

int zero;
int one = 1;
long big = -123456789L;
unsigned short mask = 0xF00Fu;
int part[6] = { 4, 5 };
int sized[] = { 9, 8, 7, 6, 5 };
char word[8] = "abc";
char greet[] = "hi there";
const char *names[] = { "zero", "one", "two" };
int *where = &part[1];
struct pair { int a; long b; } pairs[3] = { { 1, 100000L }, { 2 } };
int matrix[2][3] = { { 1, 2, 3 }, { 4 } };
float scale = 0.5f;
static int hidden = -42;
struct spread { int head; int gap[150]; int tail; } spread = { 7, { 0 }, 9 };
const int primes[] = { 2, 3, 5, 7, 11, 13 };

static int counter(void)
{
    static int n = 10;
    static long sum;
    n += 5;
    sum += n;
    return n + (int)sum;
}

static int automatic(int k)
{
    int local[4] = { 1, 2 };
    struct pair p = { 3, 4L };
    char s[] = "xy";
    int r = k * 2;

    local[3] += k;
    p.b += k;
    s[1] += (char)k;
    return local[0] + local[1] + local[2] + local[3] + (int)p.b + s[1] + r;
}

int main(void)
{
    int i;
    long s;

    show("zero", zero);
    show("one", one);
    show("big", big);
    show("mask", (long)mask);
    for (i = 0, s = 0; i < 6; i++)
        s = s * 10 + part[i];
    show("part", s);
    for (i = 0, s = 0; i < (int)(sizeof sized / sizeof sized[0]); i++)
        s = s * 10 + sized[i];
    show("sized", s);
    put_str(word);
    putchar('|');
    show("word[5]", word[5]);
    put_str(greet);
    putchar('|');
    show("sizeof greet", (long)sizeof greet);
    for (i = 0; i < 3; i++) {
        put_str(names[i]);
        putchar(' ');
    }
    putchar('\n');
    show("*where", *where);
    show("where-part", where - part);
    show("pairs0", pairs[0].a + pairs[0].b);
    show("pairs1", pairs[1].a + pairs[1].b);
    show("pairs2", pairs[2].a + pairs[2].b);
    show("matrix", matrix[0][2] * 100 + matrix[1][0] * 10 + matrix[1][2]);
    show("scale", (long)(scale * 1000.0f));
    show("hidden", hidden);
    for (i = 0, s = 0; i < 150; i++)
        s += spread.gap[i];
    show("spread", spread.head * 100 + s * 10 + spread.tail);
    show("primes", primes[0] + primes[5] * 100);
    show("counter", counter());
    show("counter", counter());
    show("counter", counter());
    show("automatic", automatic(1));
    show("automatic", automatic(2));
    return 0;
}
