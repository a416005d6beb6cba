/* Compound stores into bit-fields reached through a pointer that moves in
   the same expression (the address is computed once), where a power-of-two
   operand is stored as a shift, and a field given its own value combined
   with a function's result. */
#include <stdio.h>

struct S {
    unsigned a : 3;
    unsigned f : 6;
    int b : 1;
    unsigned c : 1;
    int d : 5;
    int w;
};

struct S s[3] = {{5, 45, 0, 1, -3, 7}, {1, 2, -1, 0, 6, 3}, {2, 3, 0, 0, 0, 4}};
int calls;

unsigned g(void)
{
    calls++;
    return 18;
}

int main(void)
{
    struct S *p = s;
    int i;
    (p++)->f /= 4;
    printf("%u %d\n", s[0].f, (int)(p - s));
    (p++)->f *= 8;
    printf("%u %d\n", s[1].f, (int)(p - s));
    (p++)->f *= 32;
    printf("%u %d\n", s[2].f, (int)(p - s));
    p = s;
    (p++)->d *= 4;
    printf("%d %d\n", s[0].d, (int)(p - s));
    (p++)->d *= 4;
    printf("%d %d\n", s[1].d, (int)(p - s));
    (p++)->a /= 2;
    printf("%u %d\n", s[2].a, (int)(p - s));
    p = s + 1;
    (p--)->f++;
    printf("%u %d\n", s[1].f, (int)(p - s));
    (p++)->c += 3;
    printf("%u %d\n", s[0].c, (int)(p - s));
    (p++)->f -= 50;
    printf("%u %d\n", s[1].f, (int)(p - s));
    (p++)->f >>= 1;
    printf("%u %d\n", s[2].f, (int)(p - s));
    s[0].f = s[0].f & g();
    s[1].f = g() ^ s[1].f;
    printf("%u %u %d\n", s[0].f, s[1].f, calls);
    for (i = 0; i < 3; i++)
        printf("%u %u %d %u %d %d\n", s[i].a, s[i].f, s[i].b, s[i].c, s[i].d, s[i].w);
    return 0;
}
