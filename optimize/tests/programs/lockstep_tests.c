/* expect 00000000 0: a counter and a pointer or a second counter stepped
   together, the loop's test on the counter (a call in the loop keeps the
   test): steps of one and two, downward, != and <, the counter read after
   the loop, int, long and char elements; every result is checked against
   the value worked out by hand and main returns 0. */
int a[16], b[16];
long la[8];
char ca[8];
int g;
int bad;

void check(int k, long got, long want)
{
    if (got != want)
        bad = bad * 3 + k;
}

void touch(void)
{
    g++;
}

int fill_ptr(void)
{
    int *p;
    int i;
    p = a;
    i = 0;
    while (i < 10) {
        *p = 7;
        p++;
        i++;
        touch();
    }
    return i;
}

int odd(void)
{
    int i, j;
    j = 1;
    for (i = 0; i < 8; i++) {
        b[i] = j;
        j += 2;
        touch();
    }
    return j;
}

int downward(void)
{
    int i, j, s;
    s = 0;
    j = 100;
    for (i = 0; i != 10; i++) {
        s += j;
        j -= 2;
        touch();
    }
    return s;
}

int down_less(void)
{
    int i, j, s;
    s = 0;
    j = 50;
    for (i = 0; i < 5; i++) {
        s += j;
        j--;
        touch();
    }
    return s + i;
}

long longs(void)
{
    long *lp;
    int i;
    long s;
    lp = la;
    for (i = 0; i < 6; i++) {
        *lp = 70000L;
        lp++;
        touch();
    }
    s = 0;
    for (i = 0; i < 8; i++)
        s += la[i];
    return s;
}

int chars(void)
{
    char *cp;
    int i, s;
    cp = ca;
    for (i = 1; i <= 7; i++) {
        *cp = (char)(i + 64);
        cp++;
        touch();
    }
    s = 0;
    for (i = 0; i < 8; i++)
        s += ca[i];
    return s;
}

int sum(int *v, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *v++;
    return s;
}

int main(void)
{
    check(1, fill_ptr(), 10L);
    check(2, sum(a, 16), 70L);
    check(3, g, 10L);
    check(4, odd(), 17L);
    check(5, sum(b, 16), 64L);            /* 1 + 3 + ... + 15 */
    check(6, downward(), 910L);           /* 100 + 98 + ... + 82 */
    check(7, down_less(), 245L);          /* 50 + 49 + 48 + 47 + 46, and i = 5 */
    check(8, longs(), 420000L);
    check(9, chars(), 476L);              /* 65 + ... + 71 */
    check(10, g, 46L);                    /* 10 + 8 + 10 + 5 + 6 + 7 */
    return bad;
}
