/* expect 00000064 100: every check below holds, so main returns 100.
   Pointer steps carried into accesses of the blocks around them and
   around the back edge of a loop, a const local of a loop body that is no
   constant, and a local never used. */
int a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
long la[4] = {100000L, 200000L, 300000L, 400000L};
char text[6] = "steps";
int fails = 0;

void check(int got, int want)
{
    if (got != want) fails = fails + 1;
}

int unused_local(void)
{
    int unused;
    return 0;
}

/* The step ends the loop's last block; the head reads through p first. */
int around(int *p, int n)
{
    int s = 0, *q = 0;
    do {
        s = s + *p;
        if (s > 1000) s = 0;
        q = p;
        p = p + 1;
    } while (--n > 0);
    return s * 100 + (int)(q - a) * 10 + (int)(p - a);
}

/* The same with longs: a step of two words. */
long around_long(long *p, int n)
{
    long s = 0L;
    long *q = 0;
    do {
        s = s + *p;
        if (s < 0L) s = 0L;
        q = p;
        p = p + 1;
    } while (--n > 0);
    return s + (long)(q - la) * 10L + (long)(p - la);
}

/* A step before an if without else, used after the join. */
int across(int *p, int k)
{
    int x;
    p = p + 1;
    if (k > 0) k = k * 2;
    x = *p;
    return x * 100 + k;
}

/* A use before the test, the step after the join. */
int back_across(int *p, int k)
{
    int x;
    x = *p;
    if (k > 0) k = k + 5;
    p = p + 1;
    return x * 1000 + *p * 10 + k;
}

/* A use in only one arm: the step cannot move into it. */
int one_arm(int *p, int k)
{
    int x = 0;
    if (k) x = *p;
    p = p + 1;
    return x * 10 + *p;
}

/* Characters counted up to the terminator. */
int length(char *s)
{
    int n = 0;
    char *t = s;
    while (*t) {
        n = n + 1;
        t = t + 1;
    }
    return n * 10 + (int)(t - s);
}

/* A const local made from the loop counter holds a new value each pass. */
int g(int n)
{
    int i, s = 0, a0;
    for (i = 0; i < n; i++) {
        const int c = i * 2;
        if (i > 0) s += a0;
        a0 = c;
    }
    return s;
}

int main(void)
{
    check(around(a, 4), 1000 + 30 + 4);
    check(around(a + 2, 3), 1200 + 40 + 5);
    check((int)(around_long(la, 3) - 600000L), 20 + 3);
    check(across(a, 3), 206);
    check(across(a + 4, 0), 600);
    check(back_across(a, 1), 1000 + 20 + 6);
    check(back_across(a + 5, 0), 6000 + 70);
    check(one_arm(a, 1), 12);
    check(one_arm(a, 0), 2);
    check(length(text), 55);
    check(g(5), 12);
    check(g(1), 0);
    check(unused_local(), 0);
    return fails == 0 ? 100 : fails;
}
