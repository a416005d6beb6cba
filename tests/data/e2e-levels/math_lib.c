/* <math.h> in the kind of program users write: a table of sines and
   cosines in degrees, compound interest, Simpson's rule, a Newton
   iteration checked against sqrt, the exact functions and the errno of a
   domain and a range error.  Printed with few digits, so any result
   within a few ulps prints the same. */
#include <errno.h>
#include <math.h>
#include <stdio.h>

static double simpson(double (*f)(double), double a, double b, int n)
{
    double h = (b - a) / n, s = f(a) + f(b);
    int i;

    for (i = 1; i < n; ++i)
        s += f(a + i * h) * (i % 2 ? 4.0 : 2.0);
    return s * h / 3.0;
}

int main(void)
{
    double pi = 4.0 * atan(1.0), x, ip;
    int deg, e;

    for (deg = 0; deg < 90; deg += 15)
        printf("%2d %.4f %.4f %.4f\n", deg, sin(deg * pi / 180.0), cos(deg * pi / 180.0),
               tan(deg * pi / 360.0));
    printf("90 %.4f\n", sin(90 * pi / 180.0));
    printf("pi %.5f %.5f %.5f %.5f\n", pi, 6.0 * asin(0.5), acos(-1.0), 2.0 * atan2(1.0, 0.0));
    printf("interest %.2f %.2f\n", 1000.0 * pow(1.05, 10.0), 1000.0 * exp(10.0 * log(1.05)));
    printf("simpson %.4f %.4f\n", simpson(sin, 0.0, pi, 64), simpson(exp, 0.0, 1.0, 16));
    x = 1.0;
    for (e = 0; e < 6; ++e)
        x = 0.5 * (x + 2.0 / x);
    printf("newton %.6f %.6f %d\n", x, sqrt(2.0), fabs(x - sqrt(2.0)) < 1e-6);
    printf("exp/log %.5f %.5f %.5f %.4f\n", exp(1.0), log(10.0), log10(2.0), pow(2.0, 0.5));
    printf("hyp %.4f %.4f %.4f\n", sinh(1.0), cosh(2.0), tanh(0.5));
    printf("exact %g %g %g %g %g %g\n", floor(-2.5), ceil(-2.5), floor(7.0), ceil(7.25),
           fmod(10.0, 3.0), fmod(-10.0, 3.0));
    x = frexp(80.0, &e);
    printf("frexp %g %d ldexp %g modf %g", x, e, ldexp(0.625, 7), modf(-6.25, &ip));
    printf(" %g\n", ip);
    errno = 0;
    x = sqrt(-4.0);
    printf("errno %d", errno == EDOM);
    errno = 0;
    x = exp(1000.0);
    printf(" %d %d\n", errno == ERANGE, x == HUGE_VAL);
    return 0;
}
