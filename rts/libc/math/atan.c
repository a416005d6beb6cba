/* atan.c: the arc tangent, in [-pi/2, pi/2] (the kernel in atank.c). */
#include <math.h>

double _kvatank(double a, double al);

double atan(double x)
{
    union { double d; unsigned long u; } v;
    unsigned long sign;
    double r;

    v.d = x;
    sign = v.u & 0x80000000;
    v.u &= 0x7FFFFFFF;
    if (v.u > 0x7F800000)
        return x;
    if (v.u < 0x39800000) {         /* |x| < 2^-12: x itself */
        if (v.u < 0x00800000) {
            v.u = sign;
            return v.d;
        }
        return x;
    }
    r = _kvatank(v.d, 0.0);
    return sign ? -r : r;
}
