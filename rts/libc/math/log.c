/* log.c: the natural logarithm.  x = 2^k m with sqrt(2)/2 <= m < sqrt(2),
 * f = m - 1 (exact), s = f / (2 + f); log(1 + f) = 2 atanh(s)
 * = f - f^2/2 + s (f^2/2 + z L(z)), z = s^2, L a minimax polynomial.  k ln2
 * is added in two parts, the high one (16 bits) with f exactly.  x = 0 gives
 * -HUGE_VAL and ERANGE; x < 0 EDOM and a NaN. */
#include <errno.h>
#include <math.h>

#define LN2HI 6.93145752e-01
#define LN2LO 1.42860677e-06

double log(double x)
{
    union { double d; unsigned long u; } v;
    double f, s, z, r, hfsq, kf, hi, lo;
    int k;

    v.d = x;
    k = (int)((v.u >> 23) & 0xFF);
    if (k == 255 && (v.u & 0x7FFFFF) != 0)
        return x;
    if (k == 0) {
        errno = ERANGE;
        return -HUGE_VAL;
    }
    if (v.u & 0x80000000) {
        errno = EDOM;
        v.u = 0x7FC00000;
        return v.d;
    }
    if (k == 255)
        return x;
    k -= 127;
    if ((v.u & 0x7FFFFF) > 0x3504F3) {     /* m > sqrt(2): m / 2 */
        v.u = (v.u & 0x7FFFFF) | 0x3F000000;
        ++k;
    } else {
        v.u = (v.u & 0x7FFFFF) | 0x3F800000;
    }
    f = v.d - 1.0;
    kf = k;
    s = f / (2.0 + f);
    z = s * s;
    r = z * (6.66666627e-01 + z * (4.00003374e-01 + z * (2.85371989e-01 + z * 2.35844910e-01)));
    hfsq = 0.5 * f * f;
    hi = kf * LN2HI + f;
    lo = (kf * LN2HI - hi) + f;
    return hi + (lo - (hfsq - (s * (hfsq + r) + kf * LN2LO)));
}
