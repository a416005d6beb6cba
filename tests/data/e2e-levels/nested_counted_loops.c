/* Nested loops whose trip counts are variables: the inner loop may count in
   a register of its own while the outer body stores values above it (read
   inside the inner loop or after it), two inner loops share one outer body,
   three loops nest, an inner count is 0 on some passes, and the counters'
   final values are used after the loops. */
#include <stdio.h>

int grid[4][5];

static int tri(int n)
{
    int i, j, s = 0, base;
    for (i = 0; i < n; i++) {
        base = i * 10;
        for (j = 0; j < i; j++)
            s += base + j;
    }
    return s;
}

static int siblings(int n, int m)
{
    int i, j, k, a = 0, b = 0;
    for (i = 0; i < n; i++) {
        for (j = 0; j < m; j++)
            a += j;
        b += a;
        for (k = i; k < m; k++)
            b -= k;
    }
    return a * 100 + b;
}

static long deep(int n1, int n2, int n3)
{
    int i, j, k, t;
    long s = 0;
    for (i = 0; i < n1; i++)
        for (j = 0; j < n2; j++) {
            t = i * n2 + j;
            for (k = 0; k < n3; k++)
                s += t + k;
        }
    return s;
}

static void fill(int rows, int cols)
{
    int r, c, v = 1;
    int *p;
    for (r = 0; r < rows; r++) {
        p = grid[r];
        v = v * 3;
        for (c = 0; c < cols; c++)
            *p++ = v + c;
    }
}

static int last(int n, int m)
{
    int i, j = -1, x = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < m; j++)
            x++;
    return x * 100 + i * 10 + j;
}

static int steps(int n)
{
    int i, k, s = 0, w = 0;
    for (i = n; i > 0; i--) {
        w += i;
        for (k = 0; k < w; k += 3)
            s++;
        s += w;
    }
    return s;
}

int main(void)
{
    int r, c;
    printf("tri %d %d %d\n", tri(0), tri(1), tri(5));
    printf("siblings %d %d %d\n", siblings(3, 4), siblings(0, 4), siblings(4, 0));
    printf("deep %ld %ld %ld\n", deep(2, 3, 4), deep(3, 0, 5), deep(4, 4, 1));
    fill(4, 5);
    fill(2, 0);
    for (r = 0; r < 4; r++) {
        for (c = 0; c < 5; c++)
            printf(" %d", grid[r][c]);
        printf("\n");
    }
    fill(3, 2);
    printf("fill %d %d %d %d %d\n", grid[0][0], grid[0][1], grid[1][1], grid[2][0], grid[2][2]);
    printf("last %d %d %d\n", last(3, 4), last(0, 4), last(2, 0));
    printf("steps %d %d\n", steps(4), steps(0));
    return 0;
}
