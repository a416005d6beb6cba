/* Long products of two one-word factors: signed, unsigned, by constants,
   summed, scaled back (Q15), at the extreme values, and next to the
   products that stay 32-bit (mixed signedness, a long factor). */
#include <stdio.h>

/* Paired by index with b16: the products are -2000000, 1073741824, 1073676289 and -21. */
int a16[4] = { 1000, -32768, 32767, -3 };
int b16[4] = { -2000, -32768, 32767, 7 };
unsigned ua[3] = { 65535u, 40000u, 3u };
unsigned ub[3] = { 65535u, 2u, 50000u };
char c1 = -128, c2 = 127;
long g;

long smul(int a, int b) { return (long)a * b; }
unsigned long umul(unsigned a, unsigned b) { return (unsigned long)a * b; }
long kmul(int a) { return (long)a * 3; }
long kbig(int a) { return (long)a * 30000; }
long kneg(int a) { return -5L * a; }
unsigned long ukmul(unsigned a) { return (unsigned long)a * 40000u; }
long mixed(int a, unsigned b) { return (long)a * b; }
long wide(long a, int b) { return a * b; }
/* The cast binds before the product and the shift after it: 16384 * 16384 = 268435456, shifted
   right by 15, gives 8192. -32768 squared would give 32768, one more than a 16-bit int holds. */
int q15(int a, int b) { return (int)((long)a * b >> 15); }
/* Keeps the low 16 bits: 300 * 300 = 90000 comes back as 24464. */
int low(int a, int b) { return (int)((long)a * b); }
long twice(int a, int b, int c, int d) { return (long)a * b + (long)c * d; }
long pass(long v) { return v; }
int id(int v) { return v; }

long dot(const int *x, const int *y, int n)
{
    long s = 0;
    int i;
    for (i = 0; i < n; i++)
        s += (long)x[i] * y[i];
    return s;
}

/* The sum wraps modulo 2^32: for ua and ub, 4294836225 + 80000 + 150000 gives 98929. */
unsigned long udot(const unsigned *x, const unsigned *y, int n)
{
    unsigned long s = 0;
    while (n-- > 0)
        s += (unsigned long)*x++ * *y++;
    return s;
}

int main(void)
{
    int i;
    printf("%ld %ld %ld %ld %ld\n", smul(1000, -2000), smul(-32768, -32768), smul(32767, 32767),
           smul(-32768, 32767), smul(-3, 7));
    printf("%lu %lu %lu\n", umul(65535u, 65535u), umul(40000u, 2u), umul(3u, 50000u));
    printf("%ld %ld %ld %ld %ld %ld\n", kmul(-32768), kmul(1234), kbig(-32768), kbig(1000), kneg(-32768), kneg(7));
    printf("%lu %lu\n", ukmul(65535u), ukmul(2u));
    printf("%ld %ld %ld\n", mixed(-2, 40000u), wide(100000L, -3), (long)c1 * c2);
    printf("%d %d %d %d\n", q15(16384, 16384), q15(-32768, 32767), q15(-3, 7), q15(32767, 16384));
    printf("%d %d\n", low(300, 300), low(-32768, -32768));
    printf("%ld %ld\n", twice(-32768, -32768, 32767, 32767), twice(1000, 1000, -1000, 999));
    printf("%ld %lu\n", dot(a16, b16, 4), udot(ua, ub, 3));
    g = 0;
    for (i = 0; i < 4; i++) {
        /* Two products pass this test and all four are nonzero, so g ends as 2 + 4 * 16 = 66. */
        if ((long)a16[i] * b16[i] > 1000000L) g += 1;
        if ((long)a16[i] * b16[i]) g += 16;
    }
    /* The first id result must survive the second id call before the two are multiplied. */
    printf("%ld %ld %ld\n", g, pass((long)id(-300) * id(400)), (long)id(3) * 32767 - 1);
    g = 7;
    /* 7 - 65536 = -65529; taking off 65535, widened to long without a sign, leaves -131064. */
    g += (long)a16[1] * 2;
    g -= (unsigned)ua[0] * 1L;
    printf("%ld\n", g);
    return 0;
}
