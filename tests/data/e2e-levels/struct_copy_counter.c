/* A structure copy of four words and more through pointers, in a statement
   whose comma expression first stores through the pointers that the
   optimizer keeps in AR5, AR6 and AR7 (none of them live after it): the
   copy's source and destination take AR3 and AR4, and its loop counter
   borrows a variable's register, kept in a frame word meanwhile. */
#include <stdio.h>

struct P { long f0; unsigned long f1; };
struct R { int a; int b; int c; int d; int e; };

struct P g73[3][2];
struct P g176 = {1L, 2UL};
struct P g483 = {-70000L, 3UL};
struct P *g482 = &g483;
struct P **g481 = &g482;
struct R rs[2] = {{1, -2, 3, -4, 5}, {32767, 6, -32768, 7, 8}};
struct R rd[3];
struct R *rq[2] = {&rs[1], &rs[0]};
long g40 = 5L;
long g41 = 6L;
unsigned long g119 = 7UL;

long add(long a, long b) { return a + b; }

int f(int n, long p12)
{
    long *l375 = p12 > 0 ? &g40 : &g41;
    unsigned long *l489 = &g119;
    unsigned long **l488 = &l489;
    unsigned long l841[2];
    unsigned long *l823[6];
    unsigned long l807 = 9UL;
    unsigned long *l980 = 0;
    for (n = 1; n >= 0; n -= 1) {
        unsigned long *l981 = &l841[1];
        unsigned long **l982 = &l823[5];
        g73[n + 1][(int)g176.f0] = (add((long)(++(**l488) != n), ((l980 = &l807) == (*l982 = l981)) == ((*l375) = p12)), **g481);
        rd[n + (int)g176.f0] = (add((long)(++(**l488) != n), ((l980 = &l807) == (*l982 = l981)) == ((*l375) += p12)), *rq[n]);
    }
    return (int)g40 + (int)**l488;
}

int main(void)
{
    int v = f(0, 12L);
    int k;
    printf("%d\n", v);
    printf("%ld %lu %ld %lu %ld %lu\n", g73[1][1].f0, g73[1][1].f1, g73[2][1].f0, g73[2][1].f1, g73[0][1].f0,
           g73[1][0].f1);
    for (k = 0; k < 3; k++)
        printf("%d %d %d %d %d\n", rd[k].a, rd[k].b, rd[k].c, rd[k].d, rd[k].e);
    printf("%ld %ld %lu\n", g40, g41, g119);
    return 0;
}
