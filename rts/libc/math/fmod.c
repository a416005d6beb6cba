/* fmod.c: x - n * y for the integer n that makes the result have the sign
 * of x and a magnitude below |y|, exact (long division of the mantissas).
 * y zero, or x infinite, is a domain error: EDOM and a NaN.  y infinite
 * gives x; a NaN operand gives a NaN.  A nonzero remainder below the
 * smallest normal float becomes a zero of the sign of x (ERANGE);
 * denormal operands count as zeros. */
#include <errno.h>
#include <math.h>

double fmod(double x, double y)
{
    union { double d; unsigned long u; } vx, vy;
    unsigned long mx, my, sx;
    int ex, ey;

    vx.d = x;
    vy.d = y;
    sx = vx.u & 0x80000000;
    ex = (int)((vx.u >> 23) & 0xFF);
    ey = (int)((vy.u >> 23) & 0xFF);
    if ((ex == 255 && (vx.u & 0x7FFFFF) != 0) || (ey == 255 && (vy.u & 0x7FFFFF) != 0))
        return x + y;
    if (ex == 255 || ey == 0) {
        errno = EDOM;
        vx.u = 0x7FC00000;
        return vx.d;
    }
    if (ex == 0 || ey == 255) {
        if (ex == 0)
            vx.u = sx;
        return vx.d;
    }
    mx = (vx.u & 0x7FFFFF) | 0x800000;
    my = (vy.u & 0x7FFFFF) | 0x800000;
    if (ex < ey || (ex == ey && mx < my))
        return x;
    for (; ex > ey; --ex) {
        if (mx >= my)
            mx -= my;
        mx += mx;
    }
    if (mx >= my)
        mx -= my;
    if (mx == 0) {
        vx.u = sx;
        return vx.d;
    }
    while (mx < 0x800000) {
        mx += mx;
        --ey;
    }
    if (ey <= 0) {
        errno = ERANGE;
        vx.u = sx;
        return vx.d;
    }
    vx.u = sx | ((unsigned long)ey << 23) | (mx & 0x7FFFFF);
    return vx.d;
}
