/* tanh.c: the hyperbolic tangent.  |x| <= 0.55: x + x z T(z), z = x^2, T a
 * minimax polynomial; beyond: 1 - 2 / (e^2|x| + 1) with e^2|x| = 2^k (1 + p)
 * from _kvexpk, the sum e^2|x| + 1 carried with its rounding error; from
 * 9.02 on the result is +-1. */
#include <math.h>

double _kvexpk(double x, int *kp);

double tanh(double x)
{
    union { double d; unsigned long u; } v, s;
    double ax, z, p, w, wl, a, d, dl, q, r;
    int k;

    v.d = x;
    s.u = v.u & 0x80000000;
    v.u &= 0x7FFFFFFF;
    ax = v.d;
    if (v.u > 0x7F800000)
        return x;
    if (v.u < 0x39800000) {         /* |x| < 2^-12: x itself */
        if (v.u < 0x00800000)
            return s.d;
        return x;
    }
    if (ax <= 0.55) {
        z = x * x;
        return x + x * z * (-3.33333343e-01 + z * (1.33333310e-01 + z * (-5.39676957e-02
               + z * (2.18617897e-02 + z * (-8.80599860e-03 + z * (3.35357175e-03
               + z * -9.15058365e-04))))));
    }
    if (ax >= 9.02) {
        r = 1.0;
    } else {
        p = _kvexpk(ax + ax, &k);
        w = 1.0 + p;
        wl = p - (w - 1.0);
        v.u = (unsigned long)(127 + k) << 23;   /* 2^k */
        a = v.d * w;
        d = a + 1.0;
        dl = (a - d) + 1.0 + v.d * wl;
        q = 2.0 / d;
        r = 1.0 - (q - q * (dl / d));
    }
    return s.u ? -r : r;
}
