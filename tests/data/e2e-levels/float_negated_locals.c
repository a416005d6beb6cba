/* Float locals whose constant values are carried into the expressions that
   negate them: the negation of such a constant keeps its magnitude, whether
   the constant came positive (1.0, 0.375) or negative (-2.5). Without the
   optimizer's own folding (-o0) the code generator negates them. The
   negation of a difference is not the reversed difference for floats:
   g - g is +0, so -(g - g) is -0. */
#include <stdio.h>

float r0, r1, r2, r3, r4;
float g = 0.001f, h = 0.25f;

int main(void)
{
    float a = 1.0f, b = -2.5f, c = 0.375f;

    r0 = (-a) / 10000.0;
    r1 = -b * 4.0f;
    r2 = -c - a;
    r3 = -a * -b;
    r4 = -(-c);
    printf("%e %f %f %f %f\n", r0, r1, r2, r3, r4);
    printf("%d %d\n", r0 == -1e-4f, -a < 0.0f);
    r0 = -(g - g);
    r1 = -(h - g);
    printf("%f %f %f\n", r0, r1, 1.0f / -(h - h));
    return 0;
}
