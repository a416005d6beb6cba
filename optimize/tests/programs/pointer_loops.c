/* expect 00000000 0: loops counted by pointers into int and long arrays (steps of one and two elements, up and down, != and <), the pointer read after the loop. */
int a[12];
long la[6];
int g;
int bad;

void check(int k, long got, long want)
{
    if (got != want)
        bad = bad * 3 + k;
}

int sum_up(void)
{
    int *p;
    int s = 0;
    for (p = a; p < a + 12; p++)
        s += *p;
    return s;
}

int count_words(int *q, int *e)
{
    int n = 0;
    for (; q != e; q++)
        n++;
    return n;
}

long lsum(void)
{
    long *p;
    long s = 0;
    for (p = la; p < la + 6; p++)
        s += *p;
    return s;
}

int every_other(void)
{
    int *p;
    int s = 0;
    for (p = a; p < a + 11; p += 2)
        s += *p;
    return s;
}

int down(void)
{
    int *p;
    int s = 0;
    for (p = a + 11; p > a; p--)
        s += *p;
    return s;
}

int end_ptr(int n)
{
    int *p;
    for (p = a; p < a + n; p++)
        g++;
    return p - a;
}

int main(void)
{
    int k;
    for (k = 0; k < 12; k++)
        a[k] = k + 1;
    for (k = 0; k < 6; k++)
        la[k] = 100000L * (k + 1);
    check(1, sum_up(), 78);
    check(2, count_words(a + 2, a + 9), 7);
    check(3, count_words(a + 4, a + 4), 0);
    check(4, lsum(), 2100000L);
    check(5, every_other(), 36);
    check(6, down(), 77);
    g = 0;
    check(7, end_ptr(12), 12);
    check(8, g, 12);
    check(9, end_ptr(0), 0);
    check(10, end_ptr(-3), 0);
    check(11, g, 12);
    return bad;
}
