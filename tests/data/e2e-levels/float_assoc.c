/* Floating additions and subtractions are done as written: each one
   rounds, so a - (b - c) is not (a - b) + c.  The rounding error of a sum
   recovered as b - ((a + b) - a) (and Kahan's compensated sum, built on
   it) came out 0 when the code generator regrouped the operands.
   1 + 2^-30 rounds to 1 (error 2^-30); 3.3219299 - 1.8367e-6 rounds to
   3.3219280 (the error is about 7.0e-8, not 0); ten thousand additions
   of 0.1 compensated give 1000.0 (summed plainly they drift off, though
   less than 1). */
#include <stdio.h>

static double err_of_sum(double a, double b)
{
    double t = a + b;
    return b - (t - a);
}

int main(void)
{
    double a = 1.0, b = 9.3132257e-10, sum = 0.0, c = 0.0, y, t, plain = 0.0;
    long i;

    printf("%g %g\n", err_of_sum(a, b) * 1073741824.0, b - ((a + b) - a));
    printf("%.2g %.2g\n", err_of_sum(3.3219299, -1.8367e-6), -1.8367e-6 - ((3.3219299 + -1.8367e-6) - 3.3219299));
    for (i = 0; i < 10000L; ++i) {
        y = 0.1 - c;
        t = sum + y;
        c = (t - sum) - y;
        sum = t;
        plain += 0.1;
    }
    printf("%.1f %d\n", sum, plain != 1000.0 && plain > 999.0 && plain < 1001.0);
    return 0;
}
