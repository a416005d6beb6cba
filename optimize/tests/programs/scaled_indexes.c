/* expect 00000000 0: indexes scaled to words (long and structure elements, two-dimensional rows, a long index, an unsigned index, an index read back through a pointer) in functions where common subexpressions are replaced, so the scalings become products or plain indexes. */
long la[12];
struct T { int a; long b; } st[8];
int m2[5][3];
char cs[10];
int bad;

static void check(int k, long got, long want)
{
    if (got != want && !bad)
        bad = k;
}

/* la[k + 1] in both arms and after the join. */
long arms(int k, int c)
{
    long x;
    if (c)
        x = la[k + 1] + 1;
    else
        x = la[k + 1] - 1;
    return x + la[k + 1] * 2 + la[k];
}

/* st[k].b and st[k].a in one arm only and after the join. */
long members(int k, int c)
{
    long x = 0;
    if (c)
        x = st[k].b + st[k].a;
    return x + st[k].b - st[k + 1].a;
}

/* A row of a two-dimensional array, read in a loop and after it. */
int rows(int r, int n)
{
    int j, s = 0;
    for (j = 0; j < n; j++) {
        if (m2[r][j] > 4)
            s += m2[r][j];
        else
            s -= m2[r][j];
    }
    return s + m2[r][n - 1];
}

/* A long index and an unsigned one. */
long wide_index(long li, unsigned ui, int c)
{
    long t;
    if (c)
        t = la[li] + cs[ui];
    else
        t = la[li] - cs[ui];
    return t * 10 + la[li] + cs[ui];
}

/* An element's address kept and indexed backwards. */
long backwards(int k)
{
    long *p = &la[k];
    long t = p[-1];
    if (k > 5)
        t += p[-2];
    return t + p[-1] + la[k - 1];
}

int main(void)
{
    int i, j;
    for (i = 0; i < 12; i++)
        la[i] = 100000L * i + i;
    for (i = 0; i < 8; i++) {
        st[i].a = i * 3;
        st[i].b = 70000L - i;
    }
    for (i = 0; i < 5; i++)
        for (j = 0; j < 3; j++)
            m2[i][j] = i * 3 + j;
    for (i = 0; i < 10; i++)
        cs[i] = (char)(i * 7);

    /* la[4] = 400004, la[3] = 300003 */
    check(1, arms(3, 1), 400005L + 800008L + 300003L);
    check(2, arms(3, 0), 400003L + 800008L + 300003L);
    /* st[2]: a 6, b 69998; st[3].a 9 */
    check(3, members(2, 1), 70004L + 69998L - 9);
    check(4, members(2, 0), 69998L - 9);
    /* row 1: 3, 4, 5: -3 - 4 + 5 = -2, then m2[1][2] = 5 */
    check(5, rows(1, 3), 3);
    /* row 2: 6, 7: 13, then 7 */
    check(6, rows(2, 2), 20);
    /* la[5] = 500005, cs[4] = 28 */
    check(7, wide_index(5L, 4u, 1), 5000330L + 500033L);
    check(8, wide_index(5L, 4u, 0), 4999770L + 500033L);
    /* k = 7: p[-1] = la[6] = 600006, p[-2] = la[5] = 500005 */
    check(9, backwards(7), 1100011L + 600006L + 600006L);
    /* k = 2: la[1] = 100001 */
    check(10, backwards(2), 300003L);
    return bad;
}
