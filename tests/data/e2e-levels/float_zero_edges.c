/* Floating edges the compiler must not fold away from what the target's
   run time gives (IEEE single, denormals flushed): a division by a zero
   constant is an infinity of the quotient's sign, 0/0 a NaN; a product
   beyond the largest single an infinity; a negative zero in data or in code
   has the bits of the run-time negation of 0.0 (only the sign bit set).
   Each line shows constants first, then the same from volatile variables. */
#include <stdio.h>

volatile float zero = 0.0f, one = 1.0f, ten = 10.0f, big = 3e38f;

float dz = -0.0f;
double ddz = -0.0;
float pz = 0.0f;
float arr[3] = { 1.0f, -0.0f, 2.0f };
float tiny = -1e-40f;

union word2 {
    float f;
    unsigned long l;
};

unsigned long bits(float f)
{
    union word2 w;
    w.f = f;
    return w.l;
}

int main(void)
{
    float x;

    printf("1/0: %f %f\n", 1.0f / 0.0f, one / zero);
    printf("-1/0: %f %f\n", -1.0f / 0.0f, -one / zero);
    printf("1/-0: %f %f\n", 1.0f / -0.0f, one / -zero);
    printf("0/0: %f %f\n", 0.0f / 0.0f, zero / zero);
    printf("2.5/0 > 1e38: %d %d\n", 2.5f / 0.0f > 1e38f, 2.5f / zero > 1e38f);
    printf("3e38*10: %f %f\n", 3e38f * 10.0f, big * ten);
    printf("-(3e38*10): %f %f\n", -(3e38f * 10.0f), -(big * ten));
    printf("3e38+3e38: %e %e\n", 3e38f + 3e38f, big + big);

    printf("data -0: %08lx %08lx %08lx %08lx\n", bits(dz), bits((float)ddz), bits(arr[1]), bits(pz));
    printf("data tiny: %08lx\n", bits(tiny));
    printf("code -0: %08lx %08lx\n", bits(-0.0f), bits(-zero));
    printf("print -0: %f %g %e\n", dz, arr[1], (double)ddz);
    printf("1/data -0: %f %f\n", 1.0f / dz, one / arr[1]);
    x = -0.0f;
    printf("local -0: %08lx %f\n", bits(x), 1.0f / x);
    printf("data -0 == 0: %d %d\n", dz == 0.0f, dz < 0.0f);
    return 0;
}
