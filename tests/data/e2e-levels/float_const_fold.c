/* Floating constants folded by the compiler give what the target computes
   at run time. float and double are both IEEE single here, without
   denormals: an operand or result below the smallest normal single
   (about 1.18e-38) is a zero of its sign. A zero keeps its sign (-0.0
   prints as "-0.000000"), and a division by a negative zero gives a
   negative infinity. A decimal constant half-way between two singles
   reads as the even one (16777217 as 16777216). Each line shows an
   expression of constants (folded where the compiler can), then the same
   computed from volatile variables at run time. */
#include <stdio.h>

volatile float zero = 0.0f, one = 1.0f, three = 3.0f, e19 = 1e-19f, e20 = 1e-20f, e30 = 1e30f;
volatile float near_one = 0.99999999f, big = 16777217.0f;

int main(void)
{
    float tiny = e19 * e19; /* 1e-38 at run time: below the smallest normal */

    printf("neg zero: %f %f\n", -0.0f, -zero);
    printf("neg zero double: %f %f\n", -0.0, (double)-zero);
    printf("neg neg zero: %f %f\n", -(-0.0f), -(-zero));
    printf("zero times -1: %f %f\n", 0.0f * -1.0f, zero * -one);
    printf("-1 times zero: %f %f\n", -1.0f * 0.0f, -one * zero);
    printf("zero over -1: %f %f\n", 0.0f / -1.0f, zero / -one);
    printf("one over neg zero: %f %f\n", 1.0 / -0.0, one / -zero);
    printf("one over product: %f %f\n", 1.0f / (0.0f * -1.0f), one / (zero * -one));
    printf("underflow: %f %f\n", 1e-20f * 1e-20f, e20 * e20);
    printf("neg underflow: %f %f\n", -1e-20f * 1e-20f, -e20 * e20);
    printf("one over neg underflow: %f %f\n", 1.0f / (-1e-20f * 1e-20f), one / (-e20 * e20));
    printf("not tiny: %d %d\n", !1e-38f, !tiny);
    printf("tiny == 0: %d %d\n", 1e-38f == 0.0f, tiny == zero);
    printf("tiny > 0: %d %d\n", 1e-38f > 0.0f, tiny > zero);
    printf("tiny ? : %d %d\n", 1e-38f ? 1 : 2, tiny ? 1 : 2);
    printf("tiny times 1e30: %e %e\n", 1e-38f * 1e30f, tiny * e30);
    printf("smaller tiny < tiny: %d %d\n", 1e-39f < 1e-38f, tiny * one < tiny);
    printf("not neg zero: %d %d\n", !-0.0f, !-zero);
    printf("neg zero == zero: %d %d\n", -0.0f == 0.0f, -zero == zero);
    printf("neg zero < zero: %d %d\n", -0.0f < 0.0f, -zero < zero);
    printf("int of neg zero: %d %d\n", (int)-0.0f, (int)-zero);
    printf("int of 0.99999999: %d %d\n", (int)0.99999999f, (int)near_one);
    printf("long of 16777217: %ld %ld\n", (long)16777217.0f, (long)big);
    printf("third times 3: %d %d\n", 1.0f / 3.0f * 3.0f == 1.0f, one / three * three == one);
    return 0;
}
