/* log10.c: the base-10 logarithm: log(x) worked out as in log.c, kept as
 * a high and a low part, times 1/ln10 with the high parts split into
 * 12-bit halves so that their product is exact.  x = 0 gives -HUGE_VAL
 * and ERANGE; x < 0 EDOM and a NaN. */
#include <errno.h>
#include <math.h>

#define LN2HI   6.93145752e-01
#define LN2LO   1.42860677e-06
#define IVLN10  4.34294492e-01
#define IVLN10H 4.34204102e-01
#define IVLN10L 9.03803375e-05

double log10(double x)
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
    lo = lo - (hfsq - (s * (hfsq + r) + kf * LN2LO));
    /* log(x) = hi + lo; hi = hh + (hi - hh) with hh its upper 12 bits. */
    v.d = hi;
    v.u &= 0xFFFFF000;
    return v.d * IVLN10H + ((hi - v.d) * IVLN10 + (v.d * IVLN10L + lo * IVLN10));
}
