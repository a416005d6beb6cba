/* A 16-bit product made with the multiplier alone (LT, MPYK) waits on the
   stack while the other operand of its operator calls a function or a
   division routine, and an older value, the other operand of the enclosing
   operation made first, waits in the accumulator. The product was pushed
   before the older value, which the call then pushed above it: the
   product's user read the older value and the other way round (t1 and t2
   printed "0 0" on every version and level; t3, with the constant found
   by the optimizer, printed 0 from -o0 on). */
#include <stdio.h>
int big = 494;
int sav[4] = {539, 532, 1022, 4};
int su = 720;
int hi(int x) { return x - 2; }
int t1(int c, int s)
{
    return ((((511 + big) % 1000) & (c * 95)) * ((sav[s & 3] * 16) & 1023)) & 1023;
}
int t2(int c, int s)
{
    return ((hi(s) & (c * 95)) * ((sav[s & 3] * 16) & 1023)) & 1023;
}
int t3(int *p)
{
    int b = 95, c = *p & 1023;
    c = (int)(((unsigned)(((511 + big) % 1000) & (int)(((unsigned)c * (unsigned)b) & 1023u)) *
               (unsigned)((sav[b & 3] * ((int)(((unsigned)su * 1023u) & 1023u) % 32)) & 1023)) & 1023u);
    return c;
}
int t4(int c, int s, int d)
{
    return ((hi(s) | (c * 7)) + ((sav[s & 3] * d) & 1023)) & 1023;
}
int main(void)
{
    int z = 969;
    printf("%d %d\n", t1(300, 3), t1(-300, 2));
    printf("%d %d\n", t2(300, 31), t2(-300, 49));
    printf("%d\n", t3(&z));
    printf("%d %d\n", t4(300, 3, 5), t4(-300, 1, 7));
    return 0;
}
