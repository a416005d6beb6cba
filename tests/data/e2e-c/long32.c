/* 32-bit long arithmetic: products and quotients past 16 bits, division and
   remainder of negative values, shifts by constants and by computed counts,
   unsigned long wrap-around, conversions between int and long, and
   comparisons that only the high word decides. */
#include "out.h"

/* Computes 32-bit results in main and prints each under a label, with many operands passed through
   the identity functions lid and id. The variables a, b, u, n and c carry over from one group of
   lines to the next, so moving a line can change later results. */
long g_big = 100000L;
unsigned long g_max = 0xFFFFFFFFUL;

static long lid(long x) { return x; }
static int id(int x) { return x; }

int main(void)
{
    long a = lid(70000L), b = lid(-3L), c;
    unsigned long u;
    int i, n;

    show("100000*3", g_big * 3);
    show("70000*-3", a * b);
    show("70000/-3", a / b);
    show("70000%-3", a % b);
    /* Division truncates toward zero, so -70000 / 3 is -23333 and the remainder on the next line
       is -1, with the sign of the dividend. */
    show("-70000/3", -a / 3);
    show("-70000%3", -a % 3);
    show("-70000/-3", -a / b);
    show("1234567*89", lid(1234567L) * 89);
    show("2000000000/7", lid(2000000000L) / 7);
    show("65535*32767", lid(65535L) * 32767L);
    show("a+b", a + b);
    show("a-100000", a - g_big);

    /* An arithmetic shift rounds down: -70001 / 16 is about -4375.06 and gives -4376, while -70000
       divides evenly and gives -4375. */
    show("-70001>>4", lid(-70001L) >> 4);
    show("-70000>>4", -a >> 4);
    show("1<<20", lid(1L) << 20);
    n = id(9);
    show("-70001>>n", lid(-70001L) >> n);
    show("5<<n", lid(5L) << n);
    show("-1>>31", lid(-1L) >> 31);
    show("0x12345678>>16", lid(0x12345678L) >> 16);
    show("0x12345678<<8", lid(0x12345678L) << 8);

    u = g_max;
    show("max+1", (long)(u + 1));
    u = 0;
    u = u - 1;
    show("(0-1)>>28", (long)(u >> 28));
    u = lid(0x10000L);
    /* The product is 2 to the 32nd, one past the largest unsigned long, so it wraps to 0. */
    show("0x10000*0x10000", (long)(u * u));
    u = 4000000000UL;
    show("4e9/3>>8", (long)((u / 3) >> 8));
    show("4e9%7", (long)(u % 7));
    show("4e9>>n", (long)(u >> n));

    i = id(-5);
    c = i;
    show("long(-5)", c);
    /* The cast comes before the widening: with a 16-bit int, -5 becomes 65531 and the high word is
       zero instead of a copy of the sign. */
    c = (unsigned)i;
    show("long(unsigned -5)", c);
    i = (int)lid(0x12345L);
    show("int(0x12345)", i);
    c = id(300) * 1000L;
    show("300*1000L", c);

    show("70000>65535", a > 65535L);
    show("-70000<-65536", -a < -65536L);
    show("65536==65537", lid(65536L) == 65537L);
    show("0x10000>0xFFFF", lid(0x10000L) > lid(0xFFFFL));
    show("-1<1", lid(-1L) < lid(1L));
    show("4e9>1", u > 1UL);
    /* The signed operand is converted to unsigned long, so -1 becomes 4294967295 and the
       comparison gives 0. */
    show("-1L<1UL", lid(-1L) < 1UL);

    c = 1;
    for (i = 0; i < 12; i++)
        c *= 5;
    show("5^12", c);
    c = 0;
    for (i = 1; i <= 1000; i++)
        c += i * (long)i;
    show("sum i^2", c);
    return 0;
}
