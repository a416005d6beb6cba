/* expect 00000064 100: every check below holds, so main returns 100.
   Stores into bit-fields of structures whose place takes arithmetic (an
   index computed from a local): the value stored must survive the
   address's computation. */
struct B { unsigned f1 : 3; unsigned f2 : 5; int f3 : 6; } gb[2];
unsigned gz = 2u;

int store(int t)
{
    gb[(t & 1)].f2 = gz + 3u;           /* 5 */
    return t;
}

int add(int t)
{
    gb[(t & 1)].f1 += gz;               /* 0 + 2, then 2 + 2 */
    return t;
}

int signed_field(int t, int v)
{
    gb[(t + 1) & 1].f3 = v - 40;        /* a negative value */
    return t;
}

int main(void)
{
    int i;
    store(1);
    if (gb[1].f2 != 5 || gb[0].f2 != 0) return 1;
    add(0);
    add(2);
    if (gb[0].f1 != 4 || gb[1].f1 != 0) return 2;
    signed_field(0, 9);                 /* gb[1].f3 = -31 */
    if (gb[1].f3 != -31 || gb[0].f3 != 0) return 3;
    for (i = 0; i < 3; i++) gb[i & 1].f2 = gz * (unsigned)i + 1u;   /* 1, 3, then 5 at 0 */
    if (gb[0].f2 != 5 || gb[1].f2 != 3) return 4;
    if (gb[1].f1 != 0 || gb[0].f1 != 4 || gb[1].f3 != -31) return 5;
    return 100;
}
