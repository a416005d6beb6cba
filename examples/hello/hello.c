/* hello.c: a greeting, then a four-tap Q15 filter run over a step input of
   one half, printed with printf: each output as an int, the long
   accumulator it comes from, and its value as a float. main returns 0. */
#include <stdio.h>

#define TAPS 4

/* 0.125, 0.375, 0.375, 0.125 in Q15: the taps add up to one. */
static const int coef[TAPS] = { 4096, 12288, 12288, 4096 };
static int delay[TAPS];

static long filter(int x)
{
    long acc = 0;
    int k;

    for (k = TAPS - 1; k > 0; k--)
        delay[k] = delay[k - 1];
    delay[0] = x;
    for (k = 0; k < TAPS; k++)
        acc += (long)coef[k] * delay[k];
    return acc;
}

int main(void)
{
    int n;

    printf("Hello from the VRX chain!\n");
    for (n = 0; n < 5; n++) {
        long acc = filter(16384);
        int y = (int)(acc >> 15);

        printf("y[%d] = %5d  acc = %9ld  %f\n", n, y, acc, y / 32768.0);
    }
    return 0;
}
