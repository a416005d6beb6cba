/* atank.c: _kvatank, the arc tangent of a + al for a >= 0 (al a small
 * correction, below an ulp of a), the kernel of atan and atan2.  a is
 * brought to |t| <= 7/16 around 0, 1/2, 1, 3/2 or infinity:
 * atan(a) = atan(c) + atan(t), t = (a - c) / (1 + a c) (-1/a for infinity);
 * atan(t) = t + t z B(z), z = t^2, B a minimax polynomial; the correction
 * adds al / (1 + a^2). */

static const double _kvatanhi[4] = {
    4.63647604e-01, 7.85398185e-01, 9.82793748e-01, 1.57079637e+00
};
static const double _kvatanlo[4] = {
    5.01215869e-09, -2.18556941e-08, -2.51314241e-08, -4.37113883e-08
};

double _kvatank(double a, double al)
{
    double t, z, w;
    int id;

    if (a >= 67108864.0)            /* 2^26: pi/2 */
        return _kvatanhi[3];
    if (a < 0.4375) {
        id = -1;
        t = a;
    } else if (a < 0.6875) {
        id = 0;
        t = (2.0 * a - 1.0) / (2.0 + a);
    } else if (a < 1.1875) {
        id = 1;
        t = (a - 1.0) / (a + 1.0);
    } else if (a < 2.4375) {
        id = 2;
        t = (a - 1.5) / (1.0 + 1.5 * a);
    } else {
        id = 3;
        t = -1.0 / a;
    }
    z = t * t;
    w = t * z * (-3.33333313e-01 + z * (1.99998423e-01 + z * (-1.42802656e-01
        + z * (1.10232785e-01 + z * (-8.35785791e-02 + z * 4.50227372e-02)))));
    if (al != 0.0)
        w = w + al / (1.0 + a * a);
    if (id < 0)
        return t + w;
    return _kvatanhi[id] + (t + (w + _kvatanlo[id]));
}
