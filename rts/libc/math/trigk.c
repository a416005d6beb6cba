/* trigk.c: the kernels of sin and cos on |x| <= pi/4 (about), for the
 * reduced argument x + y of _kvrempio2 (y below half an ulp of x).
 * sin: x + x z S(z) + y (1 - z/2), z = x^2; cos: 1 - z/2 + z^2 C(z) - x y,
 * the rounding error of 1 - z/2 carried along.  S and C are minimax
 * polynomials (relative error below 2^-28 with the coefficients rounded
 * to single). */

double _kvsink(double x, double y)
{
    double z, v;

    z = x * x;
    v = z * x;
    return x + (v * (-1.66666672e-01 + z * (8.33332911e-03 + z * (-1.98392619e-04
                + z * 2.71734939e-06))) + (y - 0.5 * z * y));
}

double _kvcosk(double x, double y)
{
    double z, hz, w;

    z = x * x;
    hz = 0.5 * z;
    w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * z * (4.16666679e-02 + z * (-1.38888834e-03
                + z * (2.47994594e-05 + z * -2.72057548e-07))) - x * y));
}
