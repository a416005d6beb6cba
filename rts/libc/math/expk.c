/* expk.c: _kvexpk, the kernel of exp, sinh, cosh and tanh.  For
 * |x| < 105 it gives p and *kp with e^x = 2^*kp * (1 + p), |p| < 0.42.
 * x = k ln2 + r with |r| <= ln2/2: k ln2 is subtracted in two parts (the
 * high part has 16 bits, so k times it is exact and x minus it too), and
 * e^r - 1 = r + r^2 E(r) with E a minimax polynomial of degree 4 (relative
 * error below 2^-27 of e^r, coefficients rounded to single). */

#define LN2HI  6.93145752e-01
#define LN2LO  1.42860677e-06
#define INVLN2 1.44269502e+00

double _kvexpk(double x, int *kp)
{
    double kf, hi, lo, r, t;
    int k;

    t = x * INVLN2;
    k = (int)(t < 0 ? t - 0.5 : t + 0.5);
    kf = k;
    hi = x - kf * LN2HI;
    lo = kf * LN2LO;
    r = hi - lo;
    t = r * r * (4.99999940e-01 + r * (1.66665211e-01 + r * (4.16683890e-02
        + r * (8.36871564e-03 + r * 1.38146023e-03))));
    *kp = k;
    return hi - (lo - t);
}
