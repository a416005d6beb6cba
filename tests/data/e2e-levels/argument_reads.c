/* A variable read twice among one call's arguments (once under a
   conversion) and read again after the call: the optimizer keeps it in a
   temporary, whose assignment in one argument and read in another are in
   no fixed order; the value read must be the variable's wherever it is
   evaluated. Each result is worked out from C (long 32 bits, float and
   double single precision). */
#include <stdio.h>

long L1 = 1432966046L;
long L0;
float FA[4] = {1.0, 2.0, 3.0, 4.0};
float F2;
long M = 100000L;
int I0;

static float clampf(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

/* -2.5 * 1432966046 is about -3.6e9: clamped to -100000. */
float five(float p, long m, double q, int n, float r)
{
    return clampf(p * r - q + (float)m / 1024.0 - (float)n, -1e5f, 1e5f);
}

static int lim(long x) { return x > 1000L ? 1000 : (int)x; }

int three(long a, int b, long c) { return lim(a - c) + b; }

int main(void)
{
    double b = -2.5;
    int k;
    L0 = (long)clampf(five(b, L1, FA[1], -2780, (float)L1), -2e9f, 2e9f);
    for (k = 0; k < 4; k++) F2 += FA[k];           /* 10 */
    FA[0] = five((float)L1, L0, 1.0, 3, 1.0);      /* about 1.4e9: 100000 */
    I0 = three(M, lim(M), M);                      /* lim(0) + 1000 */
    for (k = 0; k < 4; k++) F2 += FA[k];           /* 10 + 100009 */
    printf("%ld %ld %ld %d %ld\n", L0, (long)FA[0], (long)F2, I0, M + 1);
    return 0;
}
