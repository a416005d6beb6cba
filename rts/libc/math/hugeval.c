/* hugeval.c: _huge_val, the value of HUGE_VAL: positive infinity (the
 * float overflow of the arithmetic routines).  <math.h> declares it a
 * const double; it is defined here through its bits. */
const union {
    unsigned long bits;
    double value;
} _huge_val = { 0x7F800000 };
