/* Statements that run short of address registers where a waiting operand
   cannot be put aside at the point it runs out. In and_test and
   quest_test the address of the destination of `&=` waits while the &&
   or ?: on its right jumps (the optimizer gives a and c AR5 and AR6 and
   the loop's variable a covering register, so two are left); in or_test
   a comparison's value waits while the || that follows jumps (three
   pointers hold AR5-AR7 at -o0); in comma_test the value of a comparison
   waits while a comma's left side, a statement of its own, is made. Each
   call is checked against the values worked out from the C rules. */
#include <stdio.h>

typedef unsigned long u32;
typedef long i32;
typedef unsigned u16;

struct { u32 f0; } g43 = {5};
int g73;
u32 *g77;
u16 g99 = 40;
u16 g137[4][1] = {{1}, {2}, {3}, {4}};
u16 seen[8];
int nseen;

u16 f2(u16 a, u16 b)
{
    seen[nseen++ & 7] = b;
    return a + b;
}

long and_test(int p, int k)
{
    i32 l[4][3];
    u16 *a = k ? &g137[1][0] : &g137[2][0];
    l[3][0] = 0x7FFFFL;
    f2(*a, g99);
    {
        const u32 *l3;
        u32 *c;
        f2(*a, l[3][0] &= g43.f0 && (&g77 != (u32 **)&l3) > ((c = 0) || p));
    }
    for (; g73; g73 += 1)
        ;
    return l[3][0];
}

long quest_test(int p, int k)
{
    i32 l[4][3];
    u16 *a = k ? &g137[1][0] : &g137[2][0];
    l[3][0] = 0x7FFFFL;
    f2(*a, g99);
    {
        const u32 *l3;
        u32 *c;
        f2(*a, l[3][0] &= g43.f0 ? (&g77 != (u32 **)&l3) > ((c = 0) || p) : 6);
    }
    for (; g73; g73 += 1)
        ;
    return l[3][0];
}

u32 g217;
i32 g838 = 100;
int g920[4];
int g1013[2][2] = {{1, -3}, {5, 7}};
u16 w9 = 9;
volatile u16 *g1129p = &w9;
volatile u16 **g1129 = &g1129p;
int sub(int a, int b) { return a - b; }
i32 *func19(int *p) { *p += 1; return &g838; }
u32 or_test(int n, int m)
{
    i32 *l1519 = &g838;
    int k, j;
    for (k = 0; k < n; k++) {
        i32 **l1713 = &l1519;
        u32 *l1902;
        int *l1904 = &g1013[0][1];
        int *l1954 = &g920[3];
        for (j = 0; j < m; j++) {
            u32 l1832[5][1];
            int l1873;
            l1832[1][0] = 0;
            **l1713 = sub(((l1902 = &g217) == 0 || ((l1832[1][0] ^ (l1904 != &l1873)))) | (*l1904 < **g1129), 6);
            func19(l1954);
        }
    }
    return g838;
}
i32 g21[2][1];
u16 g133 = 5;
int g562;
int g1048 = 77;
int *g1047 = &g1048;
u16 *g1163 = &g133;
int g2186[1][5];
int nsub;
int sub_s(int a, int b) { nsub++; return a - b; }
int shl_su(int a, unsigned b) { return (a < 0 || b >= 15 || a > (32767 >> b)) ? a : a << b; }
u16 div_u16(u16 a, u16 b) { return b == 0 ? a : a / b; }
u32 comma_test(i32 *p13, int p11, int n)
{
    int p12 = 1;
    i32 l40[5];
    u16 l2467 = 3;
    int k = 0;
    l40[2] = -4;
again: {
    i32 l35;
    i32 l39[5][1];
    int *l2465;
    i32 *l28 = &g21[p11][p11];
    int **l2466 = &g1047;
    l39[0][0] = 0x12345L + k;
    l39[0][0] &= ((sub_s(((((*p13) = l40[2]) <= 0) <= 2) != (shl_su(p12, 14) != (((*l2466) = (l2465 = 0)) && p11)), p11), l2467) || 0x1316);
    (g2186[0][4] = ((0, ((((*g1163) = (div_u16((0, *l28), 0) <= 0)), 0x514BFBBAL) & 0xC25134BAL) > 0x78BC4DD5L), l2467)) && 1U;
    for (l35 = 0; k < n; l35 += 1) {
        k++;
        goto again;
    }
    return l39[0][0];
}
}
int main(void)
{
    long r1, r2, r3, r4;
    u32 r5, r6;
    i32 v = 3;
    r1 = and_test(0, 1);
    r2 = and_test(2, 0);
    r3 = quest_test(0, 1);
    g43.f0 = 0;
    r4 = quest_test(2, 0);
    printf("%ld %ld %ld %ld\n", r1, r2, r3, r4);
    printf("%u %u %u %u %u %u %u %u %d\n", seen[0], seen[1], seen[2], seen[3], seen[4], seen[5],
           seen[6], seen[7], nseen);
    r5 = or_test(2, 3);
    printf("%lu %d\n", r5, g920[3]);
    g21[0][0] = 8;
    r6 = comma_test(&v, 0, 2);
    printf("%lu %ld %d %u %d %d\n", r6, v, g1047 == 0, g133, g2186[0][4], nsub);
    return 0;
}
