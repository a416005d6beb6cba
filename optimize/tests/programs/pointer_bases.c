/* expect 00000000 0: pointers into one array set before a loop and
   stepped together in it (the same address, one element apart read back
   at the other's place, long elements two words apart); every result is
   checked against the value worked out by hand and main returns 0. */
int a[16];
long la[8];
int bad;

void check(int k, long got, long want)
{
    if (got != want)
        bad = bad * 3 + k;
}

int same(void)
{
    int *p, *q;
    int k, s;
    p = a;
    q = a;
    s = 0;
    for (k = 0; k < 8; k++) {
        *p = k + 1;
        s += *q;
        p++;
        q++;
    }
    return s;
}

int behind(void)
{
    int *p, *q;
    int k, s;
    p = a;
    q = a + 1;
    s = 0;
    for (k = 0; k < 10; k++) {
        s += *p + q[-1];
        p++;
        q++;
    }
    return s;
}

int ahead(void)
{
    int *p, *q;
    int k, s;
    p = a + 2;
    q = a;
    s = 0;
    for (k = 0; k < 10; k++) {
        s += p[0] - q[2] + q[0];
        p++;
        q++;
    }
    return s;
}

long longs(void)
{
    long *lp, *lq;
    int k;
    long s;
    lp = la;
    lq = la + 1;
    s = 0;
    for (k = 0; k < 4; k++) {
        s += lp[1] + *lq;
        lp++;
        lq++;
    }
    return s;
}

int main(void)
{
    int k;
    check(1, same(), 36L);
    check(2, a[7], 8L);
    for (k = 0; k < 16; k++)
        a[k] = k * k;
    check(3, behind(), 570L);             /* 2 * (0 + 1 + 4 + ... + 81) */
    check(4, ahead(), 285L);
    for (k = 0; k < 8; k++)
        la[k] = 100000L * k;
    check(5, longs(), 2000000L);          /* 2 * (1 + 2 + 3 + 4) * 100000 */
    return bad;
}
