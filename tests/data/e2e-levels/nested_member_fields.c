/* Bit-fields of a structure that is itself a member of a structure (and of
   an element of an array of such structures), assigned, stepped and
   operated on with their values used. */
#include <stdio.h>

struct S0 { signed f0 : 3; unsigned u : 12; };
struct S1 { unsigned long f0; struct S0 f1; };
struct S1 b = {1, {-1, 3}};
struct S1 arr[2] = {{2, {1, 7}}, {3, {2, 9}}};
unsigned long g = 0;
long v = 5;
int x = 5;

int main(void)
{
    int i = 1, t;
    g = (b.f1.f0 = v);
    printf("a %lu %d\n", g, b.f1.f0);
    x = (b.f1.u = x);
    printf("b %d %u\n", x, b.f1.u);
    b.f1.u++;
    t = b.f1.u++;
    printf("c %d %u\n", t, b.f1.u);
    b.f1.f0 = 1;
    b.f1.f0 += x;            /* 6 in 3 signed bits: -2 */
    printf("d %d\n", b.f1.f0);
    b.f1.u |= 8;             /* 7 | 8 = 15 */
    t = (b.f1.u &= 0xFF5);   /* 15 & 0xFF5 = 5 */
    printf("e %d %u\n", t, b.f1.u);
    b.f1.f0 = 3;
    b.f1.f0 &= v;            /* 3 & 5 = 1 */
    printf("f %d %lu\n", b.f1.f0, b.f0);
    t = (arr[i].f1.u += 4000);   /* 4009 in 12 bits: 4009 */
    arr[i].f1.u += 100;          /* 4109 mod 4096 = 13 */
    x = --arr[0].f1.f0;          /* 1 - 1 = 0 */
    printf("g %d %u %d %u %d\n", t, arr[1].f1.u, x, arr[0].f1.u, arr[1].f1.f0);
    return 0;
}
