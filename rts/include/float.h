/* float.h: float, double and long double are all IEEE single precision
   (round to nearest; results below the smallest normal become zero). */
#ifndef _FLOAT_H
#define _FLOAT_H

#define FLT_RADIX       2
#define FLT_ROUNDS      1

/* The 24 bits include the implicit leading one, so 23 bits follow it and FLT_EPSILON is 2 to the
   power -23. */
#define FLT_MANT_DIG    24
#define FLT_DIG         6
/* Exponents are for a fraction from 0.5 up to 1, so the smallest normal value is 2 to the power
   -126, which is FLT_MIN. */
#define FLT_MIN_EXP     (-125)
#define FLT_MIN_10_EXP  (-37)
#define FLT_MAX_EXP     128
#define FLT_MAX_10_EXP  38
#define FLT_EPSILON     1.19209290e-07F
#define FLT_MIN         1.17549435e-38F
#define FLT_MAX         3.40282347e+38F

#define DBL_MANT_DIG    FLT_MANT_DIG
#define DBL_DIG         FLT_DIG
#define DBL_MIN_EXP     FLT_MIN_EXP
#define DBL_MIN_10_EXP  FLT_MIN_10_EXP
#define DBL_MAX_EXP     FLT_MAX_EXP
#define DBL_MAX_10_EXP  FLT_MAX_10_EXP
/* Written out again without the F so that the constant has type double. */
#define DBL_EPSILON     1.19209290e-07
#define DBL_MIN         1.17549435e-38
#define DBL_MAX         3.40282347e+38

#define LDBL_MANT_DIG   FLT_MANT_DIG
#define LDBL_DIG        FLT_DIG
#define LDBL_MIN_EXP    FLT_MIN_EXP
#define LDBL_MIN_10_EXP FLT_MIN_10_EXP
#define LDBL_MAX_EXP    FLT_MAX_EXP
#define LDBL_MAX_10_EXP FLT_MAX_10_EXP
#define LDBL_EPSILON    1.19209290e-07L
#define LDBL_MIN        1.17549435e-38L
#define LDBL_MAX        3.40282347e+38L

#endif
