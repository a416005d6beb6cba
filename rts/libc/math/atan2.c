/* atan2.c: the arc tangent of y/x in [-pi, pi], the quadrant from the
 * signs of both.  Both scaled by one power of two (x into [1, 2)), the
 * quotient q = |y/x| is formed with its exact remainder (the product q|x|
 * split into 12-bit halves), and the kernel of atan takes q and the
 * correction.  atan2(0, 0) is a domain error: EDOM and 0.  Infinities give
 * the limits (+-pi/4, +-3pi/4 for two infinities).  A result too small
 * for a normal float is 0 with ERANGE. */
#include <errno.h>
#include <math.h>

#define PI     3.14159274e+00
#define PILO   -8.74227766e-08
#define PIO2   1.57079637e+00
#define PIO4   7.85398185e-01
#define PI3O4  2.35619450e+00

double _kvatank(double a, double al);

static double _kvsplit(double a)
{
    union { double d; unsigned long u; } v;

    v.d = a;
    v.u &= 0xFFFFF000;
    return v.d;
}

double atan2(double y, double x)
{
    union { double d; unsigned long u; } vx, vy;
    unsigned long ax, ay, sy;
    double q, p, e, qh, ql, xh, xl, r;
    int ex, ey;

    vx.d = x;
    vy.d = y;
    ax = vx.u & 0x7FFFFFFF;
    ay = vy.u & 0x7FFFFFFF;
    sy = vy.u & 0x80000000;
    if (ax > 0x7F800000 || ay > 0x7F800000)
        return x + y;
    ex = (int)(ax >> 23);
    ey = (int)(ay >> 23);
    if (ey == 0) {
        if (ex == 0) {
            errno = EDOM;
            return 0.0;
        }
        if (vx.u & 0x80000000)
            r = PI;
        else {
            vy.u = sy;
            return vy.d;
        }
    } else if (ex == 255) {
        if (ey == 255)
            r = (vx.u & 0x80000000) ? PI3O4 : PIO4;
        else if (vx.u & 0x80000000)
            r = PI;
        else
            r = 0.0;
    } else if (ey == 255 || ex == 0 || ey - ex > 26) {
        r = PIO2;
    } else if (ey - ex < -26) {
        if (vx.u & 0x80000000) {
            r = PI;
        } else {
            vy.u = ay;
            vx.u = ax;
            r = vy.d / vx.d;
            if (r == 0.0)
                errno = ERANGE;
        }
    } else {
        /* x into [1, 2), y by the same power of two. */
        vx.u = (ax & 0x7FFFFF) | 0x3F800000;
        vy.u = (ay & 0x7FFFFF) | ((unsigned long)(ey - ex + 127) << 23);
        q = vy.d / vx.d;
        qh = _kvsplit(q);
        ql = q - qh;
        xh = _kvsplit(vx.d);
        xl = vx.d - xh;
        p = q * vx.d;
        e = ((qh * xh - p) + qh * xl + ql * xh) + ql * xl;
        r = _kvatank(q, ((vy.d - p) - e) / vx.d);
        if (x < 0.0)
            r = PI - (r - PILO);
    }
    return sy ? -r : r;
}
