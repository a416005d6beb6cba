/* exp.c: e^x.  Beyond the largest float it is HUGE_VAL, below the
 * smallest normal float 0, both with errno ERANGE (exp(+inf) is +inf and
 * exp(-inf) is 0 without an error). */
#include <errno.h>
#include <math.h>

double _kvexpk(double x, int *kp);

double exp(double x)
{
    union { double d; unsigned long u; } v;
    double p;
    int k;

    v.d = x;
    if ((v.u & 0x7F800000) == 0x7F800000) {
        if (v.u == 0xFF800000)
            return 0.0;
        return x;
    }
    if (x > 89.0) {
        errno = ERANGE;
        return HUGE_VAL;
    }
    if (x < -89.0) {
        errno = ERANGE;
        return 0.0;
    }
    p = _kvexpk(x, &k);
    return ldexp(1.0 + p, k);
}
