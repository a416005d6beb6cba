/* sinh.c: the hyperbolic sine.  |x| <= 1: x + x z H(z), z = x^2, H a
 * minimax polynomial; beyond: (e^x - e^-x) / 2 with e^x = 2^k (1 + p)
 * from _kvexpk and the rounding error of 1 + p carried along; from 9.02
 * on e^-x no longer counts.  Overflow gives +-HUGE_VAL and ERANGE. */
#include <errno.h>
#include <math.h>

double _kvexpk(double x, int *kp);

double sinh(double x)
{
    union { double d; unsigned long u; } v, s;
    double ax, z, p, w, wl, a, b, r;
    int k;

    v.d = x;
    s.u = v.u & 0x80000000;
    v.u &= 0x7FFFFFFF;
    ax = v.d;
    if (v.u >= 0x7F800000)
        return x;
    if (v.u < 0x39800000) {         /* |x| < 2^-12: x itself */
        if (v.u < 0x00800000)
            return s.d;
        return x;
    }
    if (ax <= 1.0) {
        z = x * x;
        return x + x * z * (1.66666672e-01 + z * (8.33333284e-03 + z * (1.98412949e-04
               + z * (2.75521415e-06 + z * 2.55266439e-08))));
    }
    if (ax > 89.5) {
        errno = ERANGE;
        return s.u ? -HUGE_VAL : HUGE_VAL;
    }
    p = _kvexpk(ax, &k);
    if (ax > 9.02) {
        r = ldexp(1.0 + p, k - 1);
    } else {
        w = 1.0 + p;
        wl = p - (w - 1.0);
        v.u = (unsigned long)(127 + k) << 23;   /* 2^k */
        a = v.d * w;
        v.u = (unsigned long)(127 - k) << 23;   /* 2^-k */
        b = v.d / w;
        v.u = (unsigned long)(127 + k) << 23;
        b = b - v.d * wl;
        r = (a - b) * 0.5;
    }
    return s.u ? -r : r;
}
