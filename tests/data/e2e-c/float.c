/* Floats (float and double are both IEEE single on the target): the four
   operations with rounding, comparisons, conversions to and from int, long
   and unsigned, increments and compound assignments, floats as arguments and
   results. Every value printed is exact in single precision or shown by its
   bits, so the program gives the same on any host with IEEE single floats. */
#include "out.h"

union bits { float f; unsigned short w[2]; };

static unsigned long bits_of(float f)
{
    union bits b;
    b.f = f;
    return (unsigned long)b.w[1] << 16 | b.w[0];
}

static void show_bits(const char *name, float f)
{
    put_str(name);
    put_str("=0x");
    put_hex(bits_of(f), 8);
    putchar('\n');
}

/* f to three decimals, rounded half away from zero. */
static void show_fixed(const char *name, float f)
{
    long m;

    put_str(name);
    putchar('=');
    if (f < 0.0f) {
        putchar('-');
        f = -f;
    }
    m = (long)(f * 1000.0f + 0.5f);
    put_long(m / 1000);
    putchar('.');
    putchar('0' + (int)(m / 100 % 10));
    putchar('0' + (int)(m / 10 % 10));
    putchar('0' + (int)(m % 10));
    putchar('\n');
}

static float fid(float x) { return x; }
static float half(float x) { return x / 2.0f; }
static float poly(float x, float a, float b, float c) { return (a * x + b) * x + c; }

float g_scale = 2.5f;
float g_table[4] = { 0.5f, -1.25f, 3.0f, 100.0f };

int main(void)
{
    float a = fid(1.5f), b = fid(2.25f), c, s;
    int i;
    long l;
    unsigned u;

    show_fixed("a+b", a + b);
    show_fixed("a-b", a - b);
    show_fixed("a*b", a * b);
    show_fixed("b/a", b / a);
    show_fixed("-a", -a);
    show_fixed("half(7)", half(7.0f));
    show_fixed("poly", poly(fid(2.0f), 1.5f, -2.0f, 0.25f));
    show_bits("1/3", fid(1.0f) / fid(3.0f));
    show_bits("0.1+0.2", fid(0.1f) + fid(0.2f));
    show_bits("1e30*1e30", fid(1e30f) * fid(1e30f));
    show_bits("-0", -fid(0.0f));
    show_bits("16777217", (float)(fid(16777216.0f) + fid(1.0f)));
    show_bits("3*(1/3)", fid(3.0f) * (fid(1.0f) / fid(3.0f)));

    show("a<b", a < b);
    show("a>b", a > b);
    show("a<=a", a <= a);
    show("a>=b", a >= b);
    show("a==1.5", a == 1.5f);
    show("a!=b", a != b);
    show("-a<a", -a < a);
    show("0==-0", fid(0.0f) == -fid(0.0f));

    show("(int)2.75", (int)fid(2.75f));
    show("(int)-2.75", (int)fid(-2.75f));
    show("(long)123456.7", (long)fid(123456.7f));
    show("(long)-1e6", (long)fid(-1e6f));
    show("(unsigned)40000", (long)(unsigned)fid(40000.0f));
    i = -7;
    show_fixed("(float)-7", (float)i);
    l = 100000L;
    show_fixed("(float)100000", (float)l);
    u = 50000u;
    show_fixed("(float)50000u", (float)u);
    show_bits("(float)16777217L", (float)(l * 167 + 77217L));

    c = a;
    c++;
    show_fixed("c++", c);
    c -= 0.25f;
    show_fixed("c-=0.25", c);
    c *= g_scale;
    show_fixed("c*=2.5", c);
    c /= 4.0f;
    show_fixed("c/=4", c);
    --c;
    show_fixed("--c", c);

    s = 0.0f;
    for (i = 0; i < 4; i++)
        s += g_table[i];
    show_fixed("sum", s);

    /* Newton's iteration for the square root of 2. */
    s = 1.0f;
    for (i = 0; i < 6; i++)
        s = (s + 2.0f / s) / 2.0f;
    show_bits("sqrt2", s);
    show_fixed("sqrt2", s);
    return 0;
}
