/* A word read through a stepped pointer as a whole statement (*p++;), also
   after an operator whose constant makes it a plain read (*p++ |= 0): the
   pointer is still stepped, and its register is free again for the
   structure that the function returns; the same read on the left of a
   comma. */
#include <stdio.h>
struct B { int a, b, c; };
unsigned gua[8] = {1, 2, 3, 4, 5, 6, 7, 8};
long gla[4] = {10L, 20L, 30L, 40L};
struct B gs = {1, 2, 3};
unsigned *gp = gua;
struct B mk(void)
{
    struct B ls = gs;
    unsigned *pw = gua;
    long *pl = gla;
    unsigned **pp = &gp;
    *pw++ |= 0;
    *pw++;
    *pw--;
    *pw++ ^= 0;
    *pl++;
    *pl++ |= 0;
    *(*pp)++;
    *gp++;
    ls.a = (int)(pw - gua);
    ls.b = (int)(pl - gla);
    ls.c = (int)(gp - gua) * 10 + (int)*pw;
    return ls;
}
int main(void)
{
    struct B r = mk();
    int i;
    unsigned *q = gua;
    long sum = 0;
    for (i = 0; i < 4; i++) { sum += *q; *q++; }
    printf("%d %d %d %ld %d\n", r.a, r.b, r.c, sum, (int)(q - gua));
    q = gua;
    i = (*q++, 5);
    sum = (*q++, *q++, *q);
    printf("%d %ld %d\n", i, sum, (int)(q - gua));
    return 0;
}
