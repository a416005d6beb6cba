/* expect 00000000 0: loops over int, long and structure arrays with scaled indexes (a[i], la[i], s[i].m, b[2*i+1], m[i][j]), steps up, down, by three, by a const variable and differently in two arms, a pointer stepped beside the index, widened indexes, and the index read after the loop. */
int a[16];
long la[8];
struct S { int x; long m; } s[6];
int b[20];
int m[4][5];
int g;
int bad;

void check(int k, long got, long want)
{
    /* Folds k into bad in base 3, so a lone failure returns its own number; failures of 2 and then
       5 give 2 * 3 + 5 = 11. */
    if (got != want)
        bad = bad * 3 + k;
}

void bump(int v) { g += v; }

int sum_a(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t += a[i];
    return t;
}

long fill_long(void)
{
    int i;
    long t = 0;
    for (i = 0; i < 8; i++)
        la[i] = 70000L * i;
    for (i = 0; i < 8; i++)
        t += la[i];
    return t;
}

long members(void)
{
    int i;
    long t = 0;
    for (i = 0; i < 6; i++) {
        s[i].m = i * 100000L;
        s[i].x = i;
    }
    for (i = 0; i < 6; i++)
        t += s[i].m + s[i].x;
    return t;
}

int odd_slots(void)
{
    int i, t = 0;
    for (i = 0; i < 20; i++)
        b[i] = 0;
    /* Writes only the odd slots, so the even ones keep the zeros from the loop above: the sum of i
       * (2 * i + 1) is 570 + 45 = 615. */
    for (i = 0; i < 10; i++)
        b[2 * i + 1] = i;
    for (i = 0; i < 20; i++)
        t += b[i] * i;
    return t;
}

int down_odd(void)
{
    int i, t = 0;
    /* i must be signed: the loop ends when it reaches -1. */
    for (i = 15; i >= 0; i--)
        t += a[i] * (i & 1);
    return t;
}

int by_three(void)
{
    int i, t = 0;
    for (i = 0; i < 16; i += 3)
        t += a[i];
    return t;
}

int linear(int k)
{
    int i, t = 0;
    for (i = 0; i < 10; i++)
        t += 2 * i + k;
    return t;
}

/* Sums what fill_long left in la, so it must run after it. */
long by_unsigned(void)
{
    unsigned u;
    long t = 0;
    for (u = 0; u < 8; u++)
        t += la[u];
    return t;
}

int with_call(void)
{
    int i, t = 0;
    for (i = 0; i < 5; i++) {
        bump(i);
        t += a[i + 2];
    }
    return t;
}

int matrix(void)
{
    int i, j, t = 0;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 5; j++)
            m[i][j] = i * 5 + j;
    /* Row sums 10, 35, 60 and 85 weighted by 1 to 4 give 600. */
    for (i = 0; i < 4; i++)
        for (j = 0; j < 5; j++)
            t += m[i][j] * (i + 1);
    return t;
}

int two_steps(void)
{
    int i, t = 0;
    for (i = 0; i < 16;) {
        t += a[i];
        /* The step depends on i: 0, 1, 3, 4, 6, 7 and so on to 15, which skips 2, 5, 8, 11 and 14. */
        if (i % 3 == 0)
            i += 1;
        else
            i += 2;
    }
    return t;
}

int beside_pointer(void)
{
    int i, t = 0;
    int *p = a;
    for (i = 0; i < 8; i++) {
        /* p moves with i, so p[1] is a[i + 1]; the last round reads a[8]. */
        t += p[1] + a[i];
        p++;
    }
    return t;
}

int const_step(void)
{
    const int k = 2;
    int i, t = 0;
    for (i = 0; i < 16; i = i + k)
        t += a[i];
    return t;
}

long widened(void)
{
    int i;
    long t = 0;
    for (i = -5; i < 5; i++)
        t += (long)i * 100000L;
    return t;
}

/* Changes a, and n must be at least 1 because a[n - 1] is read after the loop, where i equals n. */
int index_after(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = a[i] + 1;
    return i * 100 + a[n - 1];
}

int main(void)
{
    int k;
    for (k = 0; k < 16; k++)
        a[k] = k * 3;
    check(1, sum_a(16), 360);
    check(2, sum_a(0), 0);
    check(3, fill_long(), 1960000L);
    check(4, members(), 1500015L);
    check(5, odd_slots(), 615);
    check(6, b[4], 0);
    check(7, b[5], 2);
    check(8, down_odd(), 192);
    check(9, by_three(), 135);
    check(10, linear(5), 140);
    check(11, by_unsigned(), 1960000L);
    check(12, with_call(), 60);
    /* Relies on with_call having run once: bump added 0 to 4 to g. */
    check(13, g, 10);
    check(14, matrix(), 600);
    check(15, m[3][4], 19);
    check(16, two_steps(), 240);
    check(17, beside_pointer(), 192);
    check(18, const_step(), 168);
    check(19, widened(), -500000L);
    /* Stays after the other sums over a, since it raises a[0..3]: 4 * 100 + (9 + 1) = 410, with
       a[4] still 12. */
    check(20, index_after(4), 410);
    check(21, a[0], 1);
    check(22, a[4], 12);
    return bad;
}
