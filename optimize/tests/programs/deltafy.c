/* expect 00000000 0: variables set by the outer loop and stepped by the inner one (deltafied or not), results as C gives them. */
int g;
int bad;
int arr[40];
long larr[40];

void check(int k, long got, long want)
{
    if (got != want)
        bad = bad * 3 + k;
}

/* x = 8*j, four inner steps of 3: the outer latch takes 4 off, the exit gives it back. */
int step3(void)
{
    int i, j, x = 0;
    for (j = 0; j < 10; j++) {
        x = 8 * j;
        for (i = 0; i < 4; i++) {
            g += x;
            x += 3;
        }
    }
    return x;
}

/* Steps of 2: four of them make the 8 of the next outer value, no correction. */
int step2(void)
{
    int i, j, x = 0;
    for (j = 0; j < 10; j++) {
        x = 8 * j;
        for (i = 0; i < 4; i++) {
            g += x;
            x += 2;
        }
    }
    return x;
}

/* A negative step in the inner loop and an outer step of 3. */
int down(void)
{
    int i, j, x = 0, s = 0;
    for (j = 1; j < 20; j += 3) {
        x = 5 * j + 100;
        for (i = 0; i < 6; i++) {
            s += x;
            x -= 7;
        }
    }
    return s + x;
}

/* A break leaves the inner loop early: the steps are not the count's. */
int brk(int lim)
{
    int i, j, x = 0;
    for (j = 0; j < 6; j++) {
        x = 3 * j;
        for (i = 0; i < 5; i++) {
            if (x > lim)
                break;
            x += 2;
        }
    }
    return x;
}

/* x copied from another variable before its set. */
int prop(void)
{
    int i, j, t, x = 0, s = 0;
    for (j = 0; j < 7; j++) {
        t = j;
        x = 6 * t + 1;
        for (i = 0; i < 2; i++) {
            s += x;
            x += 5;
        }
    }
    return s * 100 + x;
}

/* A loop inside the inner loop multiplies its steps. */
long deep(void)
{
    int i, j, k, x = 0;
    long s = 0;
    for (j = 0; j < 5; j++) {
        x = 10 * j;
        for (i = 0; i < 3; i++) {
            for (k = 0; k < 2; k++) {
                s += x;
                x += 1;
            }
            x += 4;
        }
    }
    return s * 100 + x;
}

/* A step only on one arm of a test in the inner loop. */
int arms(void)
{
    int i, j, x = 0, s = 0;
    for (j = 0; j < 4; j++) {
        x = 2 * j;
        for (i = 0; i < 5; i++) {
            if (i & 1)
                x += 3;
            s += x;
        }
    }
    return s * 10 + x;
}

/* x read by the outer latch. */
int latch_reads(void)
{
    int i, j, x = 0, s = 0;
    for (j = 0; j < 5; j++) {
        x = 4 * j;
        for (i = 0; i < 3; i++)
            x += 3;
        s += x;
    }
    return s;
}

/* Pointers into int and long arrays set per outer iteration and stepped by the inner loop. */
void fill(void)
{
    int i, j;
    int *q;
    long *lq;
    for (j = 0; j < 10; j++) {
        q = arr + 4 * j;
        for (i = 0; i < 3; i++)
            *q++ = j + 1;
    }
    for (j = 0; j < 10; j++) {
        lq = larr + 4 * j;
        for (i = 0; i < 3; i++)
            *lq++ = 70000L + j;
    }
}

/* Inner counts that are variables: steps of one, and of two. */
int varm(int n, int m)
{
    int i, j, x = 0, s = 0;
    for (j = 0; j < n; j++) {
        x = 5 * j + 1;
        i = m;
        do {
            s += x;
            x++;
        } while (--i != 0);
    }
    return s * 10 + x;
}

int varm2(int n, int m)
{
    int i, j, x = 0, s = 0;
    for (j = 0; j < n; j++) {
        x = 5 * j + 1;
        i = m;
        do {
            s += x;
            x += 2;
        } while (--i != 0);
    }
    return s * 10 + x;
}

int main(void)
{
    int k;
    long sum;
    g = 0;
    check(1, step3(), 84);
    check(2, g, 1620);
    g = 0;
    check(3, step2(), 80);
    check(4, g, 1560);
    check(5, down(), 5718);
    check(6, brk(20), 21);
    check(7, brk(100), 25);
    check(8, prop(), 30147);
    check(9, deep(), 79558L);
    check(10, arms(), 1332);
    check(11, latch_reads(), 85);
    fill();
    sum = 0;
    for (k = 0; k < 40; k++)
        sum += (long)arr[k] * (k + 1);
    check(12, sum, 4290L);
    sum = 0;
    for (k = 0; k < 40; k++)
        sum += larr[k] - (larr[k] != 0 ? 70000L : 0L);
    check(13, sum, 135L);
    check(14, larr[37], 70009L);
    check(15, larr[39], 0L);
    check(16, varm(4, 3), 1159);
    check(17, varm2(3, 2), 435);
    return bad;
}
