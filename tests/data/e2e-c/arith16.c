/* 16-bit int arithmetic: division and remainder truncating toward zero,
   shifts of negative values, overflow wrapping, unsigned wrap-around,
   mixed signed and unsigned operands. The operands come through calls and
   globals so that nothing is folded at compile time. */
#include "out.h"

int g_a = -7, g_b = 2;
unsigned g_u = 65535u;

static int quo(int a, int b) { return a / b; }
static int rem(int a, int b) { return a % b; }
static unsigned uquo(unsigned a, unsigned b) { return a / b; }
static unsigned urem(unsigned a, unsigned b) { return a % b; }
static int id(int x) { return x; }

int main(void)
{
    int a = id(-7), b = id(2), i;
    unsigned u, v;

    show("-7/2", quo(a, b));
    show("-7%2", rem(a, b));
    show("7/-2", quo(-a, -b));
    show("7%-2", rem(-a, -b));
    show("-7/-2", quo(a, -b));
    show("-7%-2", rem(a, -b));
    show("g/g", g_a / g_b);
    show("g%g", g_a % g_b);
    show("-32767/10", quo(id(-32767), 10));
    show("-32767%10", rem(id(-32767), 10));
    show("1000/-7", quo(1000, id(-7)));

    show("-16>>2", id(-16) >> 2);
    show("-17>>2", id(-17) >> 2);
    show("-1>>15", id(-1) >> 15);
    show("-3<<2", id(-3) << 2);
    show("1<<15", id(1) << 15);
    i = id(-32768);
    show("-32768>>1", i >> 1);

    u = g_u;
    show("u+1", (long)(u + 1));
    u = 0;
    show("0u-1", (long)(u - 1));
    show("300u*300u", (long)((unsigned)id(300) * (unsigned)id(300)));
    show("65000u/7", (long)uquo(65000u, 7));
    show("65000u%7", (long)urem(65000u, 7));
    show("65535u>>4", (long)(g_u >> 4));
    show("0x8000u>>15", (long)((unsigned)id(-32768) >> 15));
    v = 40000u;
    show("v/3", (long)(v / 3));
    show("v%3", (long)(v % 3));
    /* -1 converts to 65535 before the comparison. */
    show("-1<1u", id(-1) < 1u);
    show("(unsigned)-2", (long)(unsigned)id(-2));

    show("7&-4", id(7) & -4);
    show("5|-8", id(5) | -8);
    show("5^-1", id(5) ^ -1);
    show("~0", ~id(0));
    show("!5", !id(5));
    for (i = 0, u = 1; i < 16; i++)
        u *= 3;
    show("3^16 mod 2^16", (long)u);
    return 0;
}
