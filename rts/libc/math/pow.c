/* pow.c: x to the power y.  |x| = 2^k m, m in [1, 2), and c = 1 + j/32 the
 * nearest such point to m; log2|x| = k + log2(c) + (2/ln2) atanh(u) with
 * u = (m - c) / (m + c), |u| <= 2^-7, all carried as a high and a low part
 * (log2(c) from a table: a high part of 15 bits after the point, exact
 * beside k, and a low part; u with the exact remainder of its division;
 * products of high parts split into 12-bit halves).  w = y log2|x| in two
 * parts as well; w = n + f with n an integer and |f| <= 1/2, and
 * 2^f = 1 + f Q(f), Q a minimax polynomial; ldexp scales by 2^n.
 *
 * x < 0 needs an integral y (odd: the result negative), else EDOM and a
 * NaN; x = 0 with y < 0 is a domain error too (EDOM and HUGE_VAL, negative
 * for -0 and an odd y).  pow(x, 0) is 1 for every x, pow(1, y) 1 for
 * every y.  Overflow gives +-HUGE_VAL, underflow 0, both with ERANGE.
 * Infinite operands give the limits. */
#include <errno.h>
#include <math.h>

#define K2H   2.88476562e+00        /* 2/ln2, upper 12 bits */
#define K2L   6.24456792e-04        /* 2/ln2 - K2H */
#define K2    2.88539004e+00

static const double _kvlg2hi[33] = {
    0.000000000e+00, 4.440307617e-02, 8.746337891e-02, 1.292724609e-01,
    1.699218750e-01, 2.094421387e-01, 2.479248047e-01, 2.854003906e-01,
    3.219299316e-01, 3.575439453e-01, 3.923034668e-01, 4.262695312e-01,
    4.594421387e-01, 4.918518066e-01, 5.235595703e-01, 5.545959473e-01,
    5.849609375e-01, 6.147155762e-01, 6.438598633e-01, 6.724243164e-01,
    7.004394531e-01, 7.279052734e-01, 7.548828125e-01, 7.813720703e-01,
    8.073425293e-01, 8.328857422e-01, 8.579711914e-01, 8.826293945e-01,
    9.068908691e-01, 9.307250977e-01, 9.541931152e-01, 9.772949219e-01,
    1.000000000e+00
};
static const double _kvlg2lo[33] = {
    0.000000000e+00, -8.956813872e-06, -5.376559216e-07, 1.055600751e-05,
    3.126442380e-06, 1.122695721e-05, 2.708756028e-06, 1.828237259e-06,
    -1.836753313e-06, 8.059305401e-06, 1.395598156e-05, -4.776547939e-06,
    -1.052003427e-05, 1.289689067e-06, 2.385744438e-06, -7.095587989e-06,
    1.563221190e-06, -5.732056707e-06, -3.673506626e-06, 1.025565211e-06,
    2.650160980e-07, 1.518112549e-05, 4.689663456e-06, -1.235678792e-05,
    1.239276116e-05, 4.271977105e-06, 9.803721696e-06, 1.365483058e-05,
    -2.735320948e-07, 1.223990694e-05, 3.195152431e-06, -1.499837526e-05,
    0.000000000e+00
};

static double _kvsplit(double a)
{
    union { double d; unsigned long u; } v;

    v.d = a;
    v.u &= 0xFFFFF000;
    return v.d;
}

double pow(double x, double y)
{
    union { double d; unsigned long u; } vx, vy;
    unsigned long ax, ay, m;
    double mf, c, d, sh, sl, bb, uh, ul, uhh, uhl, shh, shl, p, e, uz, a1, a2;
    double lh, ll, t, yh, yl, lhh, lhl, ph, pl, f, r;
    int ex, ey, yint, neg, k, j, n;

    vx.d = x;
    vy.d = y;
    ax = vx.u & 0x7FFFFFFF;
    ay = vy.u & 0x7FFFFFFF;
    ex = (int)(ax >> 23);
    ey = (int)(ay >> 23);
    if (ey == 0 || vx.u == 0x3F800000)
        return 1.0;
    if (ax > 0x7F800000 || ay > 0x7F800000)
        return x + y;
    /* yint: 0 not an integer, 1 odd, 2 even. */
    if (ey >= 151)
        yint = 2;
    else if (ey < 127)
        yint = 0;
    else {
        m = 0x7FFFFF >> (ey - 127);
        if (ay & m)
            yint = 0;
        else
            yint = ((((ay & 0x7FFFFF) | 0x800000) >> (150 - ey)) & 1) ? 1 : 2;
    }
    neg = (vx.u & 0x80000000) != 0 && yint == 1;
    if (ey == 255) {                /* y infinite */
        if (ax == 0x3F800000)
            return 1.0;
        if ((ax < 0x3F800000) == ((vy.u & 0x80000000) != 0))
            return HUGE_VAL;
        return 0.0;
    }
    if (ex == 0) {                  /* x zero */
        if (vy.u & 0x80000000) {
            errno = EDOM;
            return neg ? -HUGE_VAL : HUGE_VAL;
        }
        vx.u = neg ? 0x80000000 : 0;
        return vx.d;
    }
    if (ex == 255) {                /* x infinite */
        if (vy.u & 0x80000000)
            vx.u = 0;
        else
            vx.u = 0x7F800000;
        if (neg)
            vx.u |= 0x80000000;
        return vx.d;
    }
    if ((vx.u & 0x80000000) && yint == 0) {
        errno = EDOM;
        vx.u = 0x7FC00000;
        return vx.d;
    }
    if (y == 1.0)
        return x;

    /* log2|x| = lh + ll. */
    k = ex - 127;
    j = (int)(((ax & 0x7FFFFF) + 0x20000) >> 18);
    vx.u = (ax & 0x7FFFFF) | 0x3F800000;
    mf = vx.d;
    c = 1.0 + j * 0.03125;
    d = mf - c;
    sh = mf + c;
    bb = sh - mf;
    sl = (mf - (sh - bb)) + (c - bb);
    uh = d / sh;
    uhh = _kvsplit(uh);
    uhl = uh - uhh;
    shh = _kvsplit(sh);
    shl = sh - shh;
    p = uh * sh;
    e = ((uhh * shh - p) + uhh * shl + uhl * shh) + uhl * shl;
    ul = (((d - p) - e) - uh * sl) / sh;
    uz = uh * uh;
    a1 = K2H * uhh;
    a2 = K2H * uhl + (K2L * uh + K2 * (ul + uh * uz * (3.33333343e-01 + uz * 2.00000003e-01)));
    t = (double)k + _kvlg2hi[j];
    lh = t + a1;
    bb = lh - t;
    ll = ((t - (lh - bb)) + (a1 - bb)) + (a2 + _kvlg2lo[j]);
    t = lh + ll;
    ll = ll - (t - lh);
    lh = t;

    /* w = y (lh + ll) = ph + pl. */
    ph = y * lh;
    if (ph > 300.0 || ph < -300.0) {
        errno = ERANGE;
        if (ph > 0.0)
            return neg ? -HUGE_VAL : HUGE_VAL;
        vx.u = neg ? 0x80000000 : 0;
        return vx.d;
    }
    yh = _kvsplit(y);
    yl = y - yh;
    lhh = _kvsplit(lh);
    lhl = lh - lhh;
    pl = (((yh * lhh - ph) + yh * lhl + yl * lhh) + yl * lhl) + y * ll;
    n = (int)(ph < 0.0 ? ph - 0.5 : ph + 0.5);
    f = (ph - n) + pl;
    r = 1.0 + f * (6.93147182e-01 + f * (2.40226507e-01 + f * (5.55040017e-02
        + f * (9.61805601e-03 + f * (1.33420189e-03 + f * (1.54618319e-04
        + f * 1.33599397e-05))))));
    r = ldexp(r, n);
    return neg ? -r : r;
}
