/* frexp.c: x = m * 2^*ep with 0.5 <= |m| < 1 (exact).  A zero (or a
 * denormal, which counts as zero) gives a zero of its sign and *ep = 0; an
 * infinity or NaN comes back as it is, with *ep = 0. */
#include <math.h>

double frexp(double x, int *ep)
{
    union { double d; unsigned long u; } v;
    int e;

    v.d = x;
    e = (int)((v.u >> 23) & 0xFF);
    *ep = 0;
    if (e == 0) {
        v.u &= 0x80000000;
        return v.d;
    }
    if (e == 255)
        return x;
    *ep = e - 126;
    v.u = (v.u & 0x807FFFFF) | 0x3F000000;
    return v.d;
}
