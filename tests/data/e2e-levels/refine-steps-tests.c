#include <stdio.h>

/* A store through a pointer stays when the pointer is stepped or set
   again before the next store through it. */
void put2(int *p) { *p = 1; p++; *p = 2; }
void put_skip(int *p) { *p = 7; p = p + 2; *p = 9; }
void put_other(int *p, int *q) { *p = 4; p = q; *p = 5; }
void put_back(int *p) { p++; *p = 3; p--; *p = 6; }

/* The test of a post-step reads the old value; a pre-step and a compound
   assignment the new one. */
void post_steps(void)
{
    int n = 0, i = 0, m = 0, j = 0, c = 0, k = 0, d = 0, e = 0;
    for (;;) {
        n++;
        if (i++ > 20)
            break;
    }
    for (;;) {
        m++;
        if (j-- < -5)
            break;
    }
    for (;;) {
        c++;
        if (++k > 20)
            break;
    }
    for (;;) {
        d++;
        if ((e += 3) >= 9)
            break;
    }
    printf("%d %d %d %d %d %d %d %d\n", n, i, m, j, c, k, d, e);
}

/* An initialised aggregate in a loop's block is set again on every pass. */
struct pt { int x, y; };

void block_aggregates(void)
{
    int s = 0, t = 0, u = 0, i;
    for (i = 0; i < 2; i++) {
        int a[1] = {5};
        s += a[0];
    }
    for (i = 0; i < 3; i++) {
        struct pt q = {3, 4};
        t += q.x * q.y;
        q.x = 0;
    }
    for (i = 0; i < 2; i++) {
        int b[2] = {5, 6};
        u += b[0] + b[1];
        b[0] = 100;
    }
    printf("%d %d %d\n", s, t, u);
}

int main(void)
{
    int a[2] = {0, 0};
    int b[3] = {0, 0, 0};
    int c = 0, d = 0;
    int e[2] = {0, 0};

    put2(a);
    printf("%d %d\n", a[0], a[1]);
    put_skip(b);
    printf("%d %d %d\n", b[0], b[1], b[2]);
    put_other(&c, &d);
    printf("%d %d\n", c, d);
    put_back(e);
    printf("%d %d\n", e[0], e[1]);
    post_steps();
    block_aggregates();
    return 0;
}
