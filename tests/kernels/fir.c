/* A 16-tap FIR filter in Q15 over 128 samples. */
#define TAPS 16
#define SAMPLES 128
int coef[TAPS] = { 120, -340, 610, -980, 1450, -2200, 4100, 16000,
                   16000, 4100, -2200, 1450, -980, 610, -340, 120 };
/* The last window starts at input[127] and reads up to input[142], so the input needs entries
   beyond SAMPLES. */
int input[SAMPLES + TAPS], output[SAMPLES];

static void fir(const int *in, int *out, int n)
{
    int i, k;
    long acc;
    for (i = 0; i < n; i++) {
        acc = 0;
        for (k = 0; k < TAPS; k++)
            acc += (long)coef[k] * in[i + k];
        /* Shifting the finished sum, not each product, drops the 15 fraction bits only once. */
        out[i] = (int)(acc >> 15);
    }
}

int main(void)
{
    int i, sum = 0;
    for (i = 0; i < SAMPLES + TAPS; i++)
        input[i] = (i % 10 < 5 ? 1000 : -1000) + i;
    fir(input, output, SAMPLES);
    for (i = 0; i < SAMPLES; i++)
        sum ^= output[i];
    return sum & 0x7F;
}
