/* Statements that need two or three address registers at once while the
   optimizer has given AR5, AR6 and AR7 to the pointers p, q and r for the
   whole of f: a pointer loaded through the register that addressed it, and
   an operand waiting for its operator put aside in a frame word while the
   other operand is made. */
#include <stdio.h>

struct S { int a; int b; long l; struct S *nx; };

int x[6] = {5, 6, 7, 8, 9, 10};
int y[6];
int z[6] = {1, 2, 3, 4, 5, 6};
int *ap[3];
int **g83;
int **app[2];
int ***g3;
long a[4] = {1L, 70000L, -3L, 65537L};
long *lp[2];
struct S s1 = {11, 22, 100000L, 0};
struct S s2 = {33, 44, -5L, &s1};
struct S *sp1 = &s2;
struct S **spp = &sp1;

int f(int n, int i, int j)
{
    int *p = y, *q = x, *r = x + 5;
    int k;
    for (k = 0; k < n; k++) {
        *p = *q + *r;
        p = p + 1;
        q = q + 1;
        r = r - 1;
    }
    **g83 = (int)a[i];
    *p = **g83 + *r;
    ***g3 = *ap[i] + *ap[j];
    (*spp)->b = (*spp)->a + x[j];
    (*spp)->nx->b = *ap[i] + **app[j - 1];
    (*spp)->a += *ap[j] * x[i];
    *lp[i] = *lp[0] + a[i];
    (*spp)->nx->l = a[j] + *lp[0];
    *ap[*q & 1] = *ap[j] + **g83;
    (*spp)->nx->l += *lp[0];
    *lp[i] = (*lp[0] + *lp[i]) + (*lp[1] + *lp[0]);
    **g83 = ***g3 + **app[1] + *ap[**g83 & 1];
    **g83 = (**app[1] > *ap[2]) + (*spp)->nx->a;
    *r = (*ap[0] - *ap[j]) * (**app[0] - *ap[1] + 4470);
    *lp[1] = (long)**g83 * (*spp)->nx->a;
    **g83 = *lp[1] != *lp[0] && **app[1];
    *ap[(*spp)->a & 1] += *ap[j];
    (*spp)->l = (*spp)->nx->l - *lp[0];
    *q = **g83 ? *ap[i] : *ap[j];
    return *p + *q + *r;
}

int main(void)
{
    int v;
    ap[0] = &z[0];
    ap[1] = &z[1];
    ap[2] = &z[2];
    g83 = &ap[0];
    app[0] = &ap[2];
    app[1] = &ap[1];
    g3 = &app[0];
    lp[0] = &a[3];
    lp[1] = &a[0];
    v = f(2, 1, 2);
    printf("%d\n", v);
    printf("x %d %d %d %d %d %d\n", x[0], x[1], x[2], x[3], x[4], x[5]);
    printf("y %d %d %d %d %d %d\n", y[0], y[1], y[2], y[3], y[4], y[5]);
    printf("z %d %d %d %d %d %d\n", z[0], z[1], z[2], z[3], z[4], z[5]);
    printf("s1 %d %d %ld\n", s1.a, s1.b, s1.l);
    printf("s2 %d %d %ld\n", s2.a, s2.b, s2.l);
    printf("a %ld %ld %ld %ld\n", a[0], a[1], a[2], a[3]);
    return 0;
}
