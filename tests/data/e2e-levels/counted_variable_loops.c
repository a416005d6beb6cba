/* Counted loops whose trip count is a variable: the counter may live in an
   address register and close the loop with a decrement-and-branch, on every
   path through the body (a swap or none), also for a count of 0 or 1, for a
   count above 32767 and for a loop that calls a function. */
#include <stdio.h>

int v[10] = {7, -2, 15, 0, -9, 4, 4, 11, -30, 6};

static int sum(const int *a, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += a[i];
    return s;
}

static int sum_step(const int *a, int k, int n)
{
    int s = 0;
    for (; k < n; k += 2)
        s += a[k];
    return s;
}

static int down(int hi, int lo)
{
    int c = 0;
    while (hi > lo) {
        c += 3;
        hi--;
    }
    return c;
}

static unsigned spin(unsigned n)
{
    unsigned i, t = 0;
    for (i = 0; i < n; i++)
        t += 3;
    return t;
}

static int twice(int x) { return x * 2; }

static int calls(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += twice(i);
    return s;
}

static int bubble(int *a, int n)
{
    int i, j, t, swaps = 0;
    for (i = n - 1; i > 0; i--)
        for (j = 0; j < i; j++)
            if (a[j] > a[j + 1]) {
                t = a[j];
                a[j] = a[j + 1];
                a[j + 1] = t;
                swaps++;
            }
    return swaps;
}

int main(void)
{
    int i;
    printf("sum %d %d %d %d\n", sum(v, 0), sum(v, 1), sum(v, 5), sum(v, 10));
    printf("step %d %d %d %d\n", sum_step(v, 1, 10), sum_step(v, 0, 9), sum_step(v, 4, 4), sum_step(v, 8, 9));
    printf("down %d %d %d\n", down(10, 3), down(3, 10), down(-5, -6));
    printf("spin %u %u\n", spin(40000u), spin(2));
    printf("calls %d %d\n", calls(5), calls(0));
    printf("swaps %d\n", bubble(v, 10));
    for (i = 0; i < 10; i++)
        printf(" %d", v[i]);
    printf("\n");
    return 0;
}
