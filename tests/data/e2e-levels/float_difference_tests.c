/* A float difference used as a test is compared with zero as it is:
   infinity minus infinity is not a number, which tests true, although
   infinity equals itself; equal finite values give 0, which tests false. */
#include <stdio.h>

volatile float big = 1e38f;

int main(void)
{
    float a = big * 10.0f, b = a, c = 2.5f, d = 2.5f;
    int t1 = 0, t2, t3 = 0;

    if (a - b)
        t1 = 1;
    t2 = (a - b) ? 1 : 0;
    if (c - d)
        t3 = 1;
    printf("%d %d %d %d %d\n", t1, t2, t3, (c - d) ? 1 : 2, (a - b) && 1);
    return 0;
}
