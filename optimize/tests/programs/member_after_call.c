/* expect 00000000 0: a member of a local structure whose address is taken, read before a call (or a store through its address) that changes it and read again after it, the later read in another block. */
struct S { int a; unsigned c; };
unsigned long gul = 5;
unsigned gu;
int bad;

static void check(int k, long got, long want)
{
    if (got != want && !bad)
        bad = k;
}

static void set(long c, int *pa) { *pa = (int)c + 7; }

/* The member is the call's argument and its target. */
static int in_argument(void)
{
    struct S ls;
    ls.a = 0;
    ls.c = 0;
    set((long)ls.a, &ls.a);
    if (gul > ls.c)
        gu = 3;
    return ls.a;
}

/* Read, then stored through a pointer to it, then read in both arms. */
static int through_pointer(int k)
{
    struct S ls;
    int *p = &ls.a;
    int x;
    ls.a = k;
    ls.c = 1;
    x = ls.a * 2;
    *p = x + 1;
    if (k > 2)
        x += ls.a;
    else
        x -= ls.a;
    return x;
}

/* The other member changes; the first is read on both sides of it. */
static int other_member(int k)
{
    struct S ls;
    int x;
    ls.a = k;
    set(3L, (int *)&ls.c);
    x = ls.a;
    if (ls.c == 10)
        x += ls.a * 100;
    return x;
}

int main(void)
{
    check(1, in_argument(), 7);
    check(2, gu, 3);
    /* x = 8, ls.a = 9, 8 + 9 */
    check(3, through_pointer(4), 17);
    /* x = 2, ls.a = 3, 2 - 3 */
    check(4, through_pointer(1), -1);
    /* ls.c = 10 */
    check(5, other_member(6), 606);
    return bad;
}
