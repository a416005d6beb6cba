/* expect 00000000 0: loops stepped or summed by const variables (invariant arithmetic), a const declared in the loop, long products in nested loops. */
int bad;
int a[40];

static void check(int k, long got, long want)
{
    if (got != want && !bad)
        bad = k;
}

/* The step k*2 and the term k*m do not change in the loop. */
int stride(int n, int kk)
{
    const int k = kk;
    const int m = kk + 1;
    int i, s = 0;
    for (i = 0; i < n; i += k * 2)
        s += a[i] + k * m;
    return s;
}

/* c is const but set again at every iteration. */
int inner_const(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        const int c = i * 3;
        s += c * 2 + 1;
    }
    return s;
}

/* w * k is the same in both loops; the inner one steps by k. */
long nested(int n, int kk)
{
    const int k = kk;
    const long w = 100000L;
    int i, j;
    long t = 0;
    for (i = 0; i < n; i++)
        for (j = 0; j < n; j += k)
            t += w * k + j;
    return t;
}

int main(void)
{
    int i;
    for (i = 0; i < 40; i++)
        a[i] = i * i - 5;
    check(1, stride(20, 3), 532);
    check(2, stride(40, 1), 9820);
    check(3, stride(0, 2), 0);
    check(4, inner_const(10), 280);
    check(5, inner_const(0), 0);
    check(6, nested(4, 2), 1600008L);
    check(7, nested(5, 1), 2500050L);
    check(8, nested(3, 5), 1500000L);
    return bad;
}
