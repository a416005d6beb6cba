/* acos.c: the arc cosine, in [0, pi].  |x| < 1/2: pi/2 - (x + x z A(z)),
 * z = x^2, A the minimax polynomial of asin; x >= 1/2: 2 asin(s) and
 * x <= -1/2: pi - 2 asin(s), s = sqrt((1 - |x|) / 2) (for x >= 1/2 carried
 * as its upper 12 bits plus the exact remainder of the square root).
 * |x| > 1 is a domain error: EDOM and a NaN. */
#include <errno.h>
#include <math.h>

#define PIO2   1.57079637e+00
#define PIO2LO -4.37113883e-08

double acos(double x)
{
    union { double d; unsigned long u; } v;
    double z, s, c, f, r;
    unsigned long a;

    v.d = x;
    a = v.u & 0x7FFFFFFF;
    if (a > 0x7F800000)
        return x;
    if (a > 0x3F800000) {
        errno = EDOM;
        v.u = 0x7FC00000;
        return v.d;
    }
    if (a < 0x3F000000) {           /* |x| < 1/2 */
        z = x * x;
        r = x * z * (1.66666597e-01 + z * (7.50050396e-02 + z * (4.45169546e-02
            + z * (3.18077244e-02 + z * (1.44385863e-02 + z * 3.75164784e-02)))));
        return PIO2 - (x - (PIO2LO - r));
    }
    if (v.u == 0x3F800000)
        return 0.0;
    if (v.u & 0x80000000)
        z = (1.0 + x) * 0.5;
    else
        z = (1.0 - x) * 0.5;
    s = sqrt(z);
    r = s * z * (1.66666597e-01 + z * (7.50050396e-02 + z * (4.45169546e-02
        + z * (3.18077244e-02 + z * (1.44385863e-02 + z * 3.75164784e-02)))));
    if (v.u & 0x80000000)
        return 2.0 * (PIO2 - (s + (r - PIO2LO)));
    v.d = s;
    v.u &= 0xFFFFF000;
    f = v.d;
    c = (z - f * f) / (s + f);
    return 2.0 * (f + (c + r));
}
