/* The first element of an array member of a structure, read and written
   through names, array elements and pointers: with the index 0 folded
   away the access is the member itself, at the element's width. */
#include <stdio.h>

struct In { unsigned long m0; long m1[3]; int k[2]; char c[2]; };
struct Out { struct In in; };

struct Out g1[2] = {{{0UL, {7L, 65536L, 2147483647L}, {-5, 6}, "a"}}};

int main(void)
{
    struct Out *p = &g1[0];
    struct Out l;

    printf("%ld %ld %d %d\n", g1[0].in.m1[0], g1[1].in.m1[0], g1[0].in.k[0], g1[0].in.c[0]);
    printf("%ld %ld %ld\n", p->in.m1[0], (*p).in.m1[0], (long)(g1[0].in.m1[0]));
    g1[1].in.m1[0] = -100000L;
    p[1].in.m1[0] += 3;
    p->in.k[0] = 300;
    printf("%ld %ld %d %d\n", g1[1].in.m1[0], g1[1].in.m1[1], g1[0].in.k[0], g1[0].in.k[1]);
    l = g1[0];
    printf("%ld %lu\n", l.in.m1[0], l.in.m0);
    return 0;
}
