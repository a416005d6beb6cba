/* expect 0000001B 27: main returns gs[0].c + 2 * gs[3].c = 9 + 18.
   A product of unsigned ints waits while the other operand is a choice
   whose test compares unsigned longs; such a comparison reads one of them
   through P, so it must not find the product there. */
struct S { int a; long b; unsigned c; int v[4]; } gs[4];
unsigned long gul0 = 266684900uL;
unsigned gua[8] = {1u, 2u, 3u, 0u, 0u, 9u};
int k = 7;

int checks(void)
{
    unsigned long v4 = gul0;
    int r;
    gs[1].c = 4u;
    gs[1].c = (v4 >= gul0 ? gua[5] : 1u) * 2u + gs[1].c * 5u;  /* 18 + 20 */
    if (gs[1].c != 38u) return 1;
    r = (gul0 != 266684900uL ? 1 : gua[5] * 2u) + k * 3;       /* 18 + 21 */
    if (r != 39) return 2;
    r = k * 3 - (v4 > gul0 ? 5 : (int)gua[2]);                 /* 21 - 3 */
    if (r != 18) return 3;
    return 0;
}

int main(void)
{
    unsigned long v4 = gul0;
    struct S *q = gs;
    if (checks() != 0) return checks();
    q->c = q->c * 3u + ((v4 < gul0) ? 1u : gua[5]);           /* 0 + 9 */
    gs[3].c = 9u;
    return gs[0].c + gs[3].c * 2;
}
