/* tan.c: the tangent (radians).  On r in [-pi/4, pi/4] (from _kvrempio2
 * beyond pi/4): tan(r) = r + r z T(z), z = r^2, T a minimax polynomial
 * (relative error below 2^-28 with the coefficients rounded to single);
 * in the odd quadrants -1/tan(r), with tan(r) carried as a high and a low
 * part.  An infinite x is a domain error: EDOM and a NaN. */
#include <errno.h>
#include <math.h>

int _kvrempio2(double x, double *y);

static double _kvtank(double x, double y, int odd)
{
    double z, w, t, tl, q;

    z = x * x;
    w = x * z * (3.33333492e-01 + z * (1.33326635e-01 + z * (5.40599227e-02
        + z * (2.12821662e-02 + z * (1.08358590e-02 + z * (8.94892073e-05
        + z * 4.37629269e-03))))));
    w = w + (y + y * z);
    t = x + w;
    if (!odd)
        return t;
    tl = w - (t - x);
    q = -1.0 / t;
    return q + q * q * tl;
}

double tan(double x)
{
    union { double d; unsigned long u; } v;
    double y[2];
    unsigned long a;
    int n;

    v.d = x;
    a = v.u & 0x7FFFFFFF;
    if (a >= 0x7F800000) {
        if (a == 0x7F800000)
            errno = EDOM;
        v.u = 0x7FC00000;
        return v.d;
    }
    if (a < 0x39800000) {           /* |x| < 2^-12: x itself */
        if (a < 0x00800000)
            v.u &= 0x80000000;
        return v.d;
    }
    if (a <= 0x3F490FDB)            /* |x| <= pi/4 */
        return _kvtank(x, 0.0, 0);
    n = _kvrempio2(x, y);
    return _kvtank(y[0], y[1], n & 1);
}
