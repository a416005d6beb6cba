/* modf.c: splits x into its integral part (stored in *ip) and fractional
 * part (returned), both with the sign of x, exactly.  An infinity has the
 * fractional part 0; a NaN gives NaN for both; a denormal counts as a
 * zero of its sign. */
#include <math.h>

double modf(double x, double *ip)
{
    union { double d; unsigned long u; } v, z;
    unsigned long m;
    int e;

    v.d = x;
    z.u = v.u & 0x80000000;
    e = (int)((v.u >> 23) & 0xFF);
    if (e == 0) {
        *ip = z.d;
        return z.d;
    }
    if (e >= 150) {
        *ip = x;
        if (e == 255 && (v.u & 0x7FFFFF) != 0)
            return x;
        return z.d;
    }
    if (e < 127) {
        *ip = z.d;
        return x;
    }
    m = 0x7FFFFF >> (e - 127);
    if ((v.u & m) == 0) {
        *ip = x;
        return z.d;
    }
    v.u &= ~m;
    *ip = v.d;
    return x - v.d;
}
