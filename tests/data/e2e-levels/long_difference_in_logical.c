/* A long difference tested by || or && (the difference is a comparison
   with zero), with the result compared again. */
#include <stdio.h>

long gv = 7;
long gw = 65543L;   /* 0x10007: the same low word as gv */
int k = 0;
unsigned r, s, t, u;

int main(void)
{
    int a, b, c, d;
    r = (1U != (k || (gv - k)));
    s = (k || gv) + 0;
    t = (2 > (k || gv));
    u = (1 != (k || gv));
    printf("%u %u %u %u\n", r, s, t, u);
    a = (k || (gw - gv)) == 1;       /* 0x10000 is not zero */
    b = (1 && (gw - 65543L)) != 0;   /* zero */
    c = 3 - (k || (gv - 7L));
    d = (gv - 7L) || (gw - gv);
    printf("%d %d %d %d\n", a, b, c, d);
    if (k || (gw - gv))
        puts("taken");
    else
        puts("not taken");
    return 0;
}
