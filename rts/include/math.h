/* math.h: the mathematical functions.  double is IEEE single here (as is
   float), so every function works in single precision.  A result too
   large for a float is HUGE_VAL (an infinity) of the right sign and sets
   errno to ERANGE; a nonzero result too small for a normal float is a
   zero and also sets ERANGE; an argument outside a function's domain sets
   errno to EDOM and gives a NaN. */
#ifndef _MATH_H
#define _MATH_H

extern const double _huge_val;
#define HUGE_VAL _huge_val

double acos(double x);
double asin(double x);
double atan(double x);
double atan2(double y, double x);
double cos(double x);
double sin(double x);
double tan(double x);
double cosh(double x);
double sinh(double x);
double tanh(double x);
double exp(double x);
double frexp(double value, int *exp);
double ldexp(double x, int exp);
double log(double x);
double log10(double x);
double modf(double value, double *iptr);
double pow(double x, double y);
double sqrt(double x);
double ceil(double x);
double fabs(double x);
double floor(double x);
double fmod(double x, double y);

#endif
