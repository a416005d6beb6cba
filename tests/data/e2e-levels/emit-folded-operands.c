/* Operators over values that the code generator itself finds constant or
   unchanged: a comma's value under !, - and ~ beside another constant, a
   parameter assigned to itself used as a value, a compound division by a
   long, and a switch's compare chain followed by a test of its value. */
#include <stdio.h>

int g = 5;
unsigned u = 7;
long gl = 5;
int r;
long rl;

int twice(int x) { return 2 * x; }
int fi(int p) { r = (p = p); return p; }
long fl(long p) { rl = (p = p); return p; }
int fg(int p) { return twice(p = p); }

int sw(int x)
{
    switch (x) {
    case 1: return 1;
    }
    if (x != 0)
        return 2;
    return 0;
}

int sw2(int x)
{
    switch (x) {
    case 3: return 10;
    case 5: return 11;
    case 9: return 12;
    }
    return x == 0 ? 20 : x == 4 ? 21 : 22;
}

int main(void)
{
    int v, i = 7, j = 7, n = -8;
    char c = 9;
    unsigned m = 40000u;
    long l = 2;
    int x = 0;

    v = !(g, -8) ^ 3;
    printf("%d", v);
    if (!(g, -8) ^ 3)
        printf(" taken");
    v = !(g, -8) & 3;
    printf(" %d", v);
    if (!(g, -8) & 3)
        printf(" bad");
    v = !(g, 0) | 2;
    printf(" %d", v);
    v = !(g, -8) - 3;
    printf(" %d", v);
    if (!(g, -8) - 3)
        printf(" taken");
    printf(" %d %d", -(g, 8) ^ 3, ~(u, 8) & 15);
    printf(" %ld\n", -(gl, 8L) ^ 3L);

    v = fi(7);
    printf("%d %d", r, v);
    rl = 0;
    l = fl(70000L);
    printf(" %ld %ld", l, rl);
    l = 2;
    printf(" %d\n", fg(9));

    i /= l;
    j %= l;
    n /= l;
    c %= l;
    m /= l;
    printf("%d %d %d %d %u\n", i, j, n, c, m);

    switch (x) {
    case 1: return 1;
    }
    if (x != 0)
        puts("x is not 0");
    else
        puts("x is 0");
    printf("%d %d %d %d %d %d\n", sw(0), sw(1), sw(2), sw2(0), sw2(4), sw2(9));
    return 0;
}
