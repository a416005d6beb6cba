/* expect 00000000 0: loops that index two and three arrays of int, long,
   char and structures with one counter (steps of one and more, up and
   down, offsets on the index, the counter read after the loop or used as
   a value, a pointer set once as the base); every result is checked
   against the value worked out by hand and main returns 0. */
int a[12], b[12], c[12];
long la[6], lb[6];
char ca[8], cb[8];
struct P { int x; int y; } ps[5];
int bad;

void check(int k, long got, long want)
{
    if (got != want)
        bad = bad * 3 + k;
}

void fill(void)
{
    int k;
    for (k = 0; k < 12; k++) {
        a[k] = 0;
        b[k] = k * 3 + 1;       /* 1 4 7 10 ... 34 */
        c[k] = 100 - k;         /* 100 99 ... 89 */
    }
}

int sum(int *v, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *v++;
    return s;
}

/* a[i] = b[i]: one counter, two arrays */
void copy(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = b[i];
}

/* three arrays */
void add3(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = b[i] + c[i];
}

/* longs, by a step of one element (two words) */
void longs(void)
{
    int i;
    for (i = 0; i < 6; i++)
        la[i] = lb[i] * 2L + 70000L;
}

/* chars */
void chars(void)
{
    int i;
    for (i = 0; i < 8; i++)
        ca[i] = (char)(cb[i] + 1);
}

/* structures: the first member of one element from the second */
void structs(void)
{
    int i;
    for (i = 0; i < 5; i++)
        ps[i].x = ps[i].y * 2;
}

/* a step of two and an offset on the index */
void stepped(void)
{
    int i;
    for (i = 0; i < 10; i += 2)
        a[i] = b[i + 1];
}

/* downward */
void down(void)
{
    int i;
    for (i = 11; i >= 0; i--)
        a[i] = c[i] - b[i];
}

/* the counter read after the loop */
int after(int n)
{
    int i;
    for (i = 0; i < n; i++)
        a[i] = b[i];
    return i;
}

/* the counter also a value */
void values(void)
{
    int i;
    for (i = 0; i < 12; i++)
        a[i] = b[i] + i;
}

/* one array, two places: a[i + 1] from a[i] */
void shift(void)
{
    int i;
    for (i = 0; i < 11; i++)
        a[i + 1] = a[i] + 1;
}

/* a pointer set once as the base */
void based(int n)
{
    int *p;
    int i;
    p = c;
    for (i = 0; i < n; i++)
        p[i] = b[i];
}

/* local arrays */
int locals(void)
{
    int u[6], v[6];
    int i, s;
    for (i = 0; i < 6; i++)
        u[i] = i * i;
    for (i = 0; i < 6; i++)
        v[i] = u[i] + 1;
    s = 0;
    for (i = 0; i < 6; i++)
        s += v[i];
    return s;
}

int main(void)
{
    int k;
    fill();
    copy(12);
    check(1, sum(a, 12), 210L);           /* 1 + 4 + ... + 34 = 12 * 35 / 2 */
    fill();
    copy(0);
    check(2, sum(a, 12), 0L);
    fill();
    add3(5);
    check(3, sum(a, 12), 525L);           /* (1+4+7+10+13) + (100+99+98+97+96) */
    for (k = 0; k < 6; k++)
        lb[k] = 10000L * k;
    longs();
    check(4, la[0], 70000L);
    check(5, la[5], 170000L);
    for (k = 0; k < 8; k++)
        cb[k] = (char)(k * 7);
    chars();
    check(6, ca[0], 1L);
    check(7, ca[7], 50L);
    for (k = 0; k < 5; k++) {
        ps[k].x = -1;
        ps[k].y = k + 20;
    }
    structs();
    check(8, ps[0].x, 40L);
    check(9, ps[4].x, 48L);
    check(10, ps[4].y, 24L);
    fill();
    stepped();
    check(11, a[0], 4L);
    check(12, a[8], 28L);
    check(13, a[1], 0L);
    check(14, sum(a, 12), 80L);           /* 4 + 10 + 16 + 22 + 28 */
    fill();
    down();
    check(15, a[0], 99L);
    check(16, a[11], 55L);                /* 89 - 34 */
    check(17, sum(a, 12), 924L);          /* 12 * 99 - 4 * 66 */
    fill();
    check(18, after(7), 7L);
    check(19, sum(a, 12), 70L);           /* 1 + 4 + ... + 19 */
    check(20, after(-3), 0L);
    fill();
    values();
    check(21, sum(a, 12), 276L);          /* 210 + 66 */
    fill();
    shift();
    check(22, a[11], 11L);
    check(23, sum(a, 12), 66L);
    fill();
    based(4);
    check(24, sum(c, 12), 1 + 4 + 7 + 10 + 96 + 95 + 94 + 93 + 92 + 91 + 90 + 89);
    check(25, locals(), 61L);             /* 0 + 1 + 4 + 9 + 16 + 25 + 6 */
    return bad;
}
