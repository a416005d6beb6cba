/* sin.c: the sine (radians).  |x| <= pi/4 goes straight to the kernel;
 * beyond, _kvrempio2 reduces x exactly to r in [-pi/4, pi/4] and a
 * quadrant.  An infinite x is a domain error: EDOM and a NaN. */
#include <errno.h>
#include <math.h>

int _kvrempio2(double x, double *y);
double _kvsink(double x, double y);
double _kvcosk(double x, double y);

double sin(double x)
{
    union { double d; unsigned long u; } v;
    double y[2];
    unsigned long a;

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
        return _kvsink(x, 0.0);
    switch (_kvrempio2(x, y)) {
    case 0:
        return _kvsink(y[0], y[1]);
    case 1:
        return _kvcosk(y[0], y[1]);
    case 2:
        return -_kvsink(y[0], y[1]);
    default:
        return -_kvcosk(y[0], y[1]);
    }
}
