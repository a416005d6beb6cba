/* sqrt.c: the square root of x, correctly rounded (to nearest), worked out
 * bit by bit on the mantissa.  x < 0 is a domain error: EDOM and a NaN;
 * sqrt(-0) is -0, and a denormal counts as a zero of its sign. */
#include <errno.h>
#include <math.h>

double sqrt(double x)
{
    union { double d; unsigned long u; } v;
    unsigned long ix, q, s, r, t;
    int e, j;

    v.d = x;
    e = (int)((v.u >> 23) & 0xFF);
    if (e == 255 && (v.u & 0x7FFFFF) != 0)
        return x;
    if (e == 0) {
        v.u &= 0x80000000;
        return v.d;
    }
    if (v.u & 0x80000000) {
        errno = EDOM;
        v.u = 0x7FC00000;
        return v.d;
    }
    if (e == 255)
        return x;
    /* x = v * 2^(2j) with v = ix * 2^-23 in [1, 4); the root's bits are
       found from the top: q holds the root times 2^23, s twice that, ix
       the remainder scaled to the bit being tried (r). */
    ix = (v.u & 0x7FFFFF) | 0x800000;
    e -= 127;
    if (e & 1) {
        ix += ix;
        e -= 1;
    }
    j = e / 2;
    q = 0;
    s = 0;
    r = 0x800000;
    while (r != 0) {
        t = s + r;
        if (t <= ix) {
            s = t + r;
            ix -= t;
            q += r;
        }
        ix += ix;
        r >>= 1;
    }
    /* The next bit is 1 exactly when the remainder exceeds s (it can never
       equal it): round up. */
    if (ix > s)
        q += 1;
    v.u = ((unsigned long)(j + 127) << 23) + (q - 0x800000);
    return v.d;
}
