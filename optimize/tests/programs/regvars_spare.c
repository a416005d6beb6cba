/* expect 00000064 100: a statement after a loop whose pointer, index and
   counter the allocator put in AR5, AR6 and AR7, all dead by then, needs
   three expression registers of its own. fill stores 0..7 into la and
   returns gs[2].b + (ga[ls.a] + ls.v[0]) = 100000 + (7 + 5) with la[3] = 3
   added: 100015. */
struct S { int a; long b; unsigned c; int v[4]; };
int ga[16];
long gla[8];
struct S gs[4];

long fill(int k)
{
    struct S ls;
    int la[8];
    int lk;
    ls.a = k;
    ls.v[0] = 5;
    for (lk = 0; lk < 8; lk++) la[lk] = lk;
    gla[0] = gs[2].b + (ga[ls.a] + ls.v[0]);
    return gla[0] + la[k];
}

int main(void)
{
    ga[3] = 7;
    gs[2].b = 100000L;
    if (fill(3) != 100015L) return 1;
    if (gla[0] != 100012L) return 2;
    return 100;
}
