/* A 16 x 16 product used as a long in every kind of operation. Negated or
   complemented (-((long)x * q), ~((long)x * q)) it was refused with
   "unexpected op PREG in long_neg"; cut to an int after its upper bits had
   been dropped ((int)((((long)x * y + 262144L) >> 0) & 1023L), without
   -o) it was refused with "unexpected op PREG in long_conv". The other
   uses were already right. */
#include <stdio.h>
long g[3];
long f1(int x, int q) { return -((long)x * q); }
long f3(int x, int q) { return ~((long)x * q); }
long f4(unsigned x, unsigned q) { return -(long)((unsigned long)x * q); }
long f5(int x) { return -((long)x * 181); }
long f6(int x, int q, long k) { return k - (long)x * q; }
long f7(int x, int q, long k) { return ((long)x * q) & k; }
long f8(int x, int q, long k) { return k ^ ((long)x * q); }
long f9(int x, int q) { return ((long)x * q) >> 3; }
long f10(int x, int q) { return ((long)x * q) << 2; }
long f11(int x, int q) { return ((long)x * q) / 7; }
long f12(int x, int q) { return ((long)x * q) % 1000; }
long f13(int x, int q, long k) { return ((long)x * q) * k; }
int f14(int x, int q) { return (long)x * q > 100000L; }
int f15(int x, int q) { return !((long)x * q); }
int f16(int x, int q) { return (int)((long)x * q); }
long f17(int x, int q, int c) { return c ? (long)x * q : -1L; }
long f18(int x, int q) { long t = 5; t += (long)x * q; return t; }
long f19(int x, int q) { long t = 5; t -= (long)x * q; return t; }
long f20(int x, int q) { g[1] = (long)x * q; return g[1]; }
long f21(long a) { return a; }
long f22(int x, int q) { return f21((long)x * q); }
long f23(int x, int q) { return ((long)x * q) | 1L; }
long f24(int x, int q, long k) { return k / ((long)x * q); }
int f25(int x, int q) { if ((long)x * q == 60000L) return 1; return 2; }
unsigned long f26(unsigned x, unsigned q) { return ~((unsigned long)x * q); }
long f27(int x, int q) { return -((long)x * q) - ((long)q * x); }
long f28(int x, int q) { return -((long)(x + 1) * (q - 1)); }
int f29(int x, int y) { return (int)((((long)x * y + 262144L) >> 0) & 1023L); }
unsigned f30(int x, int y) { return (unsigned)((((long)x * y + 65536L) >> 0) & 65535L); }
int main(void)
{
    printf("%ld %ld %ld %ld %ld\n", f1(300, -200), f3(300, 200), f4(40000u, 2u), f5(-1000), f6(300, 200, 100000L));
    printf("%ld %ld %ld %ld %ld\n", f7(300, 200, 65535L), f8(-300, 200, 7L), f9(-300, 200), f10(300, 200), f11(-300, 200));
    printf("%ld %ld %d %d %d %d\n", f12(300, 201), f13(300, 200, -3L), f14(300, 400), f15(0, 5), f15(1, 1), f16(300, 300));
    printf("%ld %ld %ld %ld %ld %ld\n", f17(300, 200, 1), f17(300, 200, 0), f18(300, 200), f19(300, 200), f20(-7, 9), f22(-32768, -32768));
    printf("%ld %ld %d %d %lu %ld %ld\n", f23(300, 200), f24(3, 7, 100000L), f25(300, 200), f25(300, 201), f26(65535u, 65535u), f27(100, -100), f28(-32768, 32767));
    printf("%d %u\n", f29(-300, 200), f30(-300, 200));
    return 0;
}
