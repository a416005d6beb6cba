/* floor.c: the largest integral value not greater than x, exact, from the
 * bits of x (infinities, NaNs and zeros come back as they are; a denormal
 * counts as a zero of its sign). */
#include <math.h>

double floor(double x)
{
    union { double d; unsigned long u; } v;
    unsigned long m;
    int e;

    v.d = x;
    e = (int)((v.u >> 23) & 0xFF);
    if (e == 0) {
        v.u &= 0x80000000;
        return v.d;
    }
    if (e >= 150)
        return x;
    if (e < 127)
        return (v.u & 0x80000000) ? -1.0 : 0.0;
    m = 0x7FFFFF >> (e - 127);
    if ((v.u & m) == 0)
        return x;
    v.u &= ~m;
    if (v.u & 0x80000000)
        v.u += m + 1;
    return v.d;
}
