/* asin.c: the arc sine, in [-pi/2, pi/2].  |x| < 1/2: x + x z A(z),
 * z = x^2, A a minimax polynomial on [0, 1/4]; beyond: pi/2 - 2 asin(s)
 * with s = sqrt((1 - |x|) / 2), s carried as its upper 12 bits plus the
 * exact remainder of the square root.  |x| > 1 is a domain error: EDOM
 * and a NaN. */
#include <errno.h>
#include <math.h>

#define PIO4   7.85398185e-01
#define PIO2LO -4.37113883e-08

double asin(double x)
{
    union { double d; unsigned long u; } v;
    double ax, z, s, c, f, r;
    unsigned long a, sign;

    v.d = x;
    a = v.u & 0x7FFFFFFF;
    sign = v.u & 0x80000000;
    if (a > 0x7F800000)
        return x;
    if (a > 0x3F800000) {
        errno = EDOM;
        v.u = 0x7FC00000;
        return v.d;
    }
    if (a < 0x39800000) {           /* |x| < 2^-12: x itself */
        if (a < 0x00800000)
            v.u = sign;
        return v.d;
    }
    if (a == 0x3F800000)            /* +-pi/2 */
        return sign ? -(PIO4 + PIO4) : PIO4 + PIO4;
    v.u = a;
    ax = v.d;
    if (ax < 0.5) {
        z = x * x;
        return x + x * z * (1.66666597e-01 + z * (7.50050396e-02 + z * (4.45169546e-02
               + z * (3.18077244e-02 + z * (1.44385863e-02 + z * 3.75164784e-02)))));
    }
    z = (1.0 - ax) * 0.5;
    s = sqrt(z);
    r = z * (1.66666597e-01 + z * (7.50050396e-02 + z * (4.45169546e-02
        + z * (3.18077244e-02 + z * (1.44385863e-02 + z * 3.75164784e-02)))));
    v.d = s;
    v.u &= 0xFFFFF000;
    f = v.d;
    c = (z - f * f) / (s + f);
    /* pi/2 - 2 (f + c + s r) = PIO4 + ((PIO4 - 2f) - (2 s r - (PIO2LO - 2c))) */
    r = PIO4 + ((PIO4 - 2.0 * f) - (2.0 * s * r - (PIO2LO - 2.0 * c)));
    return sign ? -r : r;
}
