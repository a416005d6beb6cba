/* A shift whose count is itself the result of a right shift: the inner
   result was left in the accumulator's upper half, and the outer shift took
   its count from the lower half (1023 >> ((375 >> 1) & 7) gave 1023). The
   tests and uses of such a result beside it were already right. */
#include <stdio.h>

static int a1(int m, int b) { return 1023 >> ((m >> b) & 7); }
static int a2(int x, int m, int b) { return x >> (m >> b); }
static int a3(int x, int m, int b) { return x << ((m >> b) & 7); }
static int a4(int m, int b) { if ((m >> b) != 0) return 1; return 0; }
static int a5(int m, int b) { return (m >> b) ? 5 : 6; }
static int a6(int m, int b) { return (m >> 3) == b; }
static int a7(int x, int m) { return x >> ((m >> 2) & 7); }
static unsigned a8(unsigned x, unsigned m, int b) { return x >> ((m >> b) & 15); }
static long a9(long x, int m, int b) { return x >> ((m >> b) & 15); }
static int a10(int m, int b) { return ((m >> b) & 7) + 1; }
/* The value shifted is itself worked out first and waits in a scratch
   word while the count is brought down. */
static int G0 = 1, G2 = 1001, GA[8] = {881, 881, 881, 307, 740, 831, 816, 849};
static int a11(int a, int b, int c) { return ((b <= 999) ? GA[c & 7] : GA[a & 7]) >> ((G2 >> (G0 & 7)) & 7); }
static int a12(int a, int b, int c) { return ((b <= 999) ? c : a) >> ((G2 >> (G0 & 7)) & 7); }

int main(void)
{
    int m = 375;
    printf("%d %d %d %d %d %d\n", a1(m, 1), a2(1000, 12, 2), a3(3, m, 1), a4(1, 1), a4(2, 1), a5(1, 1));
    printf("%d %d %u %ld %d\n", a6(17, 2), a7(1023, 13), a8(40000u, 375u, 1), a9(100000L, m, 1), a10(m, 1));
    printf("%d %d %d %d\n", a11(1, 5, 3), a11(1, 1000, 3), a12(800, 5, 300), a12(800, 1000, 300));
    /* The same form at run time, where the optimizer folds nothing. */
    printf("%d\n", 1023 >> (((m + 0) >> (m & 1)) & 7));
    return 0;
}
