/* Registers an operand holds while a call inside a comma runs, and a
   structure assigned from a comma whose value is a structure call.
   f() uses a local array, so it changes the auxiliary registers. */
#include <stdio.h>

long g = 0x12345678L, h = 0x100L;
int calls = 0;

int f(void)
{
    int a[4];
    int i;
    for (i = 0; i < 4; i++)
        a[i] = i * 3 + calls;
    calls++;
    return a[2] + a[3];
}

struct S { int a, b; };

struct S sf(int a)
{
    struct S s;
    s.a = a;
    s.b = a + 1;
    return s;
}

struct S gs;

int main(void)
{
    long *p = &g;
    int w[3], *q = w;
    int k = 0;
    struct S ls;

    *p |= (f(), h);
    printf("%lX\n", g);
    g = 0x12345678L;
    *p += (f(), h);
    printf("%lX\n", g);
    g = 0x12345678L;
    *p &= (f(), 0xFFFF00FFL);
    printf("%lX\n", g);
    g = 0x12345678L;
    *p = *p | (f(), h);
    printf("%lX\n", g);
    w[0] = 10; w[1] = 20; w[2] = 30;
    q[1] += (f(), 5);
    *(q + 2) = *(q + 2) - (f(), w[0]);
    printf("%d %d %d %d\n", w[0], w[1], w[2], calls);

    gs = (k = 1, sf(2));
    printf("%d %d %d\n", k, gs.a, gs.b);
    ls = (k++, gs.a = 7, sf(k + gs.a));
    printf("%d %d %d %d\n", k, gs.a, ls.a, ls.b);
    return 0;
}
