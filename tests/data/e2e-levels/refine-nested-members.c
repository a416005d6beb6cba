/* Members of members reached through an address (a[i].m.n, p->m.n), as
   random programs read them in loops: each must be read again when
   c1  the index changes from one pass to the next (the loop may not keep
       the first element's value);
   c2  a call changes the member through a pointer of its own;
   c3  a store through an int pointer changes it;
   c4  an element of a two-dimensional array of such structures is read
       with both indexes, the member at offset 0 among them. */
#include <stdio.h>

struct In {
    int f0;
    int f1;
};

struct Out {
    struct In a;
    struct In b;
};

struct Out g[3] = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}, {{9, 10}, {11, 12}}};
struct Out *gp = &g[1];
int calls;

static void bump(void)
{
    gp->a.f0 += 100;
    calls++;
}

struct Wide {
    struct In a;
    long l;
    struct In b;
};

struct Wide w[2][3] = {{{{1, 2}, 30L, {4, 5}}, {{6, 7}, 80L, {9, 10}}, {{11, 12}, 130L, {14, 15}}},
                       {{{16, 17}, 180L, {19, 20}}, {{21, 22}, 230L, {24, 25}}, {{26, 27}, 280L, {29, 30}}}};

int main(void)
{
    int i, j, sum;
    struct Out *q = gp;
    int *ip = &g[2].b.f1;

    /* c1 */
    for (j = 0; j < 3; j++)
        printf("c1 %d %d %d %d\n", g[j].a.f0, g[j].a.f1, g[j].b.f0, g[j].b.f1);

    /* c2 */
    sum = 0;
    for (j = 0; j < 3; j++) {
        sum += q->a.f0;
        printf("c2 %d\n", q->b.f1);
        bump();
    }
    printf("c2 %d %d\n", sum, calls);

    /* c3 */
    sum = 0;
    q = &g[2];
    for (j = 0; j < 3; j++) {
        sum += q->b.f1;
        *ip += 10;
    }
    printf("c3 %d %d\n", sum, g[2].b.f1);

    /* c4 */
    for (i = 0; i < 2; i++)
        for (j = 0; j < 3; j++)
            printf("c4 %d %d %ld %d %d\n", w[i][j].a.f0, w[i][j].a.f1, w[i][j].l, w[i][j].b.f0, w[i][j].b.f1);
    return 0;
}
