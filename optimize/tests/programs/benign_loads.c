/* expect 00000000 0: loops whose header test leads to a use of a global, a member of a global structure or a fixed array element on one branch only: read in the body, read after the loop, changed on some iterations, changed by a call, loops left by a break, tests reading a[i] and p->m. */
int g;
int lim;
int tab[6];
struct P { int m; int w; } pt, ps[5];
long big;
int bad;

static void check(int k, long got, long want)
{
    if (got != want && !bad)
        bad = k;
}

void set_g(int v) { g = v; }

/* g only in the body: read on every iteration, never before the loop. */
int body_read(int n)
{
    int i = 0, s = 0;
    while (i < n) {
        s += g;
        i++;
    }
    return s;
}

/* g changed on some iterations, read after the loop. */
int changed_some(int n)
{
    int i = 0, s = 0;
    while (i < n) {
        if (i == 2)
            g = g + 10;
        s += g;
        i++;
    }
    return s + g;
}

/* A call changes g in the middle of the body. */
int changed_by_call(int n)
{
    int i = 0, s = 0;
    while (i < n) {
        s += g;
        set_g(i);
        s += g * 2;
        i++;
    }
    return s;
}

/* The test reads a[i]; the body a member of a global structure. */
int index_test(void)
{
    int i = 0, s = 0;
    while (tab[i] != 0) {
        s += pt.m + tab[i];
        i++;
    }
    return s + i * 100;
}

/* The test reads p->m; a fixed element and a global in the body. */
int pointer_test(struct P *p)
{
    int s = 0;
    while (p->m > 0) {
        s += p->m * tab[2] + lim;
        p++;
    }
    return s;
}

/* Left by a break on a fixed element read in the body. */
int with_break(int n)
{
    int k = 0, s = 0;
    for (;;) {
        if (k >= n)
            break;
        s += tab[3];
        if (s > lim)
            break;
        k++;
    }
    return s * 10 + k;
}

/* A long global in the body, a store to it on one path. */
long long_global(int n)
{
    int i;
    long t = 0;
    for (i = 0; i < n; i++) {
        t += big;
        if (t > 100000L)
            big = 1;
    }
    return t + big;
}

/* The global is read only on the loop's way out. */
int read_on_exit(int n)
{
    int i = 0;
    while (i < n) {
        if (i == 1)
            g = 50;
        i += 2;
    }
    return g + i;
}

int main(void)
{
    tab[0] = 4; tab[1] = 7; tab[2] = 3; tab[3] = 11; tab[4] = 0; tab[5] = 9;
    pt.m = 5;
    ps[0].m = 2; ps[0].w = 1;
    ps[1].m = 6; ps[1].w = 1;
    ps[2].m = 1; ps[2].w = 1;
    ps[3].m = 0; ps[3].w = 1;
    lim = 30;

    g = 7;
    check(1, body_read(5), 35);
    check(2, body_read(0), 0);
    g = -3;
    check(3, body_read(1), -3);

    /* s: 1 + 1 + 11 + 11 = 24, g = 11 at the end */
    g = 1;
    check(4, changed_some(4), 35);
    g = 1;
    check(5, changed_some(2), 3);

    /* i=0: s += 9, g = 0, s += 0; i=1: s += 0, g = 1, s += 2; i=2: s += 1, g = 2, s += 4 */
    g = 9;
    check(6, changed_by_call(3), 16);
    check(7, g, 2);

    /* (5+4) + (5+7) + (5+3) + (5+11) = 45, i = 4 */
    check(8, index_test(), 445);
    pt.m = -1;
    check(9, index_test(), 421);

    /* 2*3+30 + 6*3+30 + 1*3+30 = 117 */
    check(10, pointer_test(ps), 117);
    check(11, pointer_test(ps + 3), 0);

    /* s = 11, 22, 33 > 30 at k = 2 */
    check(12, with_break(10), 332);
    check(13, with_break(2), 222);
    check(14, with_break(0), 0);

    /* t = 40000, 80000, 120000 (big = 1), 120001 */
    big = 40000L;
    check(15, long_global(4), 120002L);
    big = 3;
    check(16, long_global(0), 3);

    /* i = 0, 2, 4: never 1 */
    g = 4;
    check(17, read_on_exit(5), 10);
    g = 4;
    check(18, read_on_exit(0), 4);
    return bad;
}
