/* Dot product of two 64-element int vectors into a long, 20 times. */
#define N 64
int x[N], y[N];
long result;

static long dot(const int *a, const int *b, int n)
{
    long s = 0;
    int i;
    for (i = 0; i < n; i++)
        s += (long)a[i] * b[i];
    return s;
}

int main(void)
{
    int i, r;
    for (i = 0; i < N; i++) {
        x[i] = i - 20;
        y[i] = 3 * i + 1;
    }
    for (r = 0; r < 20; r++)
        result += dot(x, y, N);
    return (int)(result & 0x7F);
}
