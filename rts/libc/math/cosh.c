/* cosh.c: the hyperbolic cosine.  |x| <= 1: 1 + z K(z), z = x^2, K a
 * minimax polynomial; beyond: (e^x + e^-x) / 2 with e^x = 2^k (1 + p)
 * from _kvexpk and the rounding error of 1 + p carried along; from 9.02
 * on e^-x no longer counts.  Overflow gives HUGE_VAL and ERANGE. */
#include <errno.h>
#include <math.h>

double _kvexpk(double x, int *kp);

double cosh(double x)
{
    union { double d; unsigned long u; } v;
    double ax, z, p, w, wl, a, b;
    int k;

    v.d = x;
    v.u &= 0x7FFFFFFF;
    ax = v.d;
    if (v.u >= 0x7F800000)
        return ax;
    if (ax <= 1.0) {
        z = x * x;
        return 1.0 + z * (5.00000000e-01 + z * (4.16666642e-02 + z * (1.38889207e-03
               + z * (2.47950120e-05 + z * 2.81681167e-07))));
    }
    if (ax > 89.5) {
        errno = ERANGE;
        return HUGE_VAL;
    }
    p = _kvexpk(ax, &k);
    if (ax > 9.02)
        return ldexp(1.0 + p, k - 1);
    w = 1.0 + p;
    wl = p - (w - 1.0);
    v.u = (unsigned long)(127 + k) << 23;   /* 2^k */
    a = v.d * w;
    b = v.d * wl;
    v.u = (unsigned long)(127 - k) << 23;   /* 2^-k */
    b = v.d / w + b;
    return (a + b) * 0.5;
}
