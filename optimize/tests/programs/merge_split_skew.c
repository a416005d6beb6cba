/* expect 00000000 0: pointers whose accesses lie far apart (split into
   two, each skewed to its own offset 0), at negative offsets, into
   structures, longs and chars, stepped up and down, in loops that run
   0, 1 and many times or leave early; each result is checked against the
   value worked out by hand and main returns 0. */
int a[64];
long la[40];
char ca[50];
struct S { int x; int y; long z; } sa[12];
int bad, side;

void check(int k, long got, long want)
{
    if (got != want)
        bad = bad * 3 + k;
}

void fill(void)
{
    int i;
    for (i = 0; i < 64; i++)
        a[i] = 3 * i + 1;
    for (i = 0; i < 40; i++)
        la[i] = 100000L * i + 7;
    for (i = 0; i < 50; i++)
        ca[i] = (char)(i + 1);
    for (i = 0; i < 12; i++) {
        sa[i].x = i;
        sa[i].y = 10 * i;
        sa[i].z = 1000L * i + 70000L;
    }
}

/* p, p + 1, p + 40 and p + 41: the two far ones move to a copy of p */
int far_apart(int n)
{
    int k, s = 0;
    int *p;
    for (k = 0; k < n; k++) {
        p = a + k;
        s += p[0] + p[1] + p[40] + p[41];
    }
    return s;
}

/* one init from a constant address, accesses 0, 1 and 40 words on */
int far_once(int c)
{
    int *p;
    p = a + 3;
    if (c)
        return p[0] + p[1] + p[40];
    return p[40] - p[0];
}

/* negative offsets from a pointer set past what it reads */
int negative(int n)
{
    int k, s = 0;
    int *q;
    for (k = 0; k < n; k++) {
        q = a + k + 30;
        s += q[-30] - q[-29] + q[2];
    }
    return s;
}

/* members of the element and of the one three further on */
long members(int n)
{
    struct S *p;
    long s = 0;
    int k;
    p = sa;
    for (k = 0; k < n; k++, p++)
        s += p->x + p->y + p[3].z;
    return s;
}

/* longs 20 elements apart; the loop leaves when it meets `stop` */
long longs(int n, long stop)
{
    long *p;
    long s = 0;
    int k;
    p = la;
    for (k = 0; k < n; k++) {
        if (p[1] == stop)
            break;
        s += p[0] + p[20];
        p++;
    }
    return s;
}

/* chars 40 apart, the pointer stepped down */
int chars(int n)
{
    char *p;
    int s = 0, k;
    p = ca + 45;
    for (k = 0; k < n; k++) {
        s += p[0] * 2 + p[-40];
        p--;
    }
    return s;
}

/* stores far apart, then a read back */
int stores(int n)
{
    int *p;
    int k;
    p = a + 2;
    for (k = 0; k < n; k++) {
        p[0] = k;
        p[50] = k * 2;
        p++;
    }
    return a[2] + a[3] + a[52] + a[53];
}

/* set to one address in both arms, read once (under -z the read takes
   the address itself) */
int once(int c, int d)
{
    int *p;
    if (c) {
        p = &a[7];
        side = 1;
    } else {
        p = &a[7];
        side = 2;
    }
    if (d)
        return *p;
    return -side;
}

int main(void)
{
    fill();
    check(1, far_apart(0), 0);
    check(2, far_apart(1), 250);
    check(3, far_apart(5), 1370);
    check(4, far_once(1), 10 + 13 + 130);
    check(5, far_once(0), 130 - 10);
    check(6, negative(0), 0);
    check(7, negative(1), 94);
    check(8, negative(5), 500);
    check(9, members(0), 0);
    check(10, members(1), 73000L);
    check(11, members(8), 612308L);
    check(12, longs(10, -1L), 29000140L);
    check(13, longs(10, 400007L), 6600042L);
    check(14, longs(1, 100007L), 0);
    check(15, chars(1), 98);
    check(16, chars(6), 543);
    check(17, once(1, 1), 22);
    check(18, once(0, 1), 22);
    check(19, once(0, 0), -2);
    check(20, stores(2), 0 + 1 + 0 + 2);
    return bad;
}
