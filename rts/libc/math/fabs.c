/* fabs.c: the absolute value of x (a denormal counts as zero). */
#include <math.h>

double fabs(double x)
{
    union { double d; unsigned long u; } v;

    v.d = x;
    v.u &= 0x7FFFFFFF;
    if ((v.u & 0x7F800000) == 0)
        v.u = 0;
    return v.d;
}
