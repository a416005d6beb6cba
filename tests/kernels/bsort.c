/* Bubble sort of 100 ints in reverse order. */
#define N 100
int v[N];

static void bubble(int *a, int n)
{
    int i, j, t;
    /* Each pass leaves the largest of a[0..i] at a[i], so the next one can stop earlier. */
    for (i = n - 1; i > 0; i--)
        for (j = 0; j < i; j++)
            if (a[j] > a[j + 1]) {
                t = a[j];
                a[j] = a[j + 1];
                a[j + 1] = t;
            }
}

int main(void)
{
    int i;
    for (i = 0; i < N; i++)
        v[i] = (N - i) * 7 - 300;
    bubble(v, N);
    for (i = 1; i < N; i++)
        if (v[i - 1] > v[i])
            return 99;
    /* Sorted, v[0] = -293 and v[99] = 400 give 107. */
    return (v[0] + v[N - 1]) & 0x7F;
}
