/* expect 00000000 0: counted loops whose counter is read after the setup (a moved increment giving the variable its final value), counters in BRCR on version 70. */
int g;
int bad;

void check(int k, int got, int want)
{
    if (got != want)
        bad = bad * 3 + k;
}

int up(int m, int n)
{
    int i;
    for (i = 0; i < n * 3 + m; i++)
        g++;
    return i;
}

int by2(int a, int n)
{
    int i;
    for (i = a; i < n; i += 2)
        g++;
    return i;
}

int down(int m, int n)
{
    int i;
    for (i = n * 2 + m; i > 0; i--)
        g++;
    return i;
}

int twice(int m, int n)
{
    int i, s = 0;
    for (i = 0; i < n * 3 + m; i++)
        g++;
    s = i;
    for (i = 0; i < s + 1; i++)
        g += 2;
    return s * 100 + i;
}

int main(void)
{
    g = 0;
    check(1, up(2, 4), 14);
    check(2, g, 14);
    check(3, up(-20, 4), 0);
    check(4, g, 14);
    g = 0;
    check(5, by2(1, 6), 7);
    check(6, g, 3);
    check(7, by2(5, 5), 5);
    check(8, by2(-3, 4), 5);
    check(9, g, 7);
    g = 0;
    check(10, down(1, 3), 0);
    check(11, g, 7);
    check(12, down(-10, 3), -4);
    check(13, g, 7);
    g = 0;
    check(14, twice(1, 2), 708);
    check(15, g, 23);
    return bad;
}
