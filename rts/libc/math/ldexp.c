/* ldexp.c: x * 2^n, exact while the result is a normal float.  Beyond the
 * largest float it is HUGE_VAL with the sign of x; below the smallest
 * normal a zero of that sign; both set errno to ERANGE.  Zeros,
 * infinities and NaNs come back as they are (a denormal counts as zero). */
#include <errno.h>
#include <math.h>

double ldexp(double x, int n)
{
    union { double d; unsigned long u; } v;
    int e;

    v.d = x;
    e = (int)((v.u >> 23) & 0xFF);
    if (e == 0) {
        v.u &= 0x80000000;
        return v.d;
    }
    if (e == 255)
        return x;
    if (n > 300)
        n = 300;
    else if (n < -300)
        n = -300;
    e += n;
    if (e >= 255) {
        errno = ERANGE;
        return (v.u & 0x80000000) ? -HUGE_VAL : HUGE_VAL;
    }
    if (e <= 0) {
        errno = ERANGE;
        v.u &= 0x80000000;
        return v.d;
    }
    v.u = (v.u & 0x807FFFFF) | ((unsigned long)e << 23);
    return v.d;
}
