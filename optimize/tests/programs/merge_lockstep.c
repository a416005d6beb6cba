/* expect 00000000 0: loops that copy one array into another, a[i] = b[i],
   whose two stepped pointers may advance as one: global and local arrays,
   pointer parameters, int, long, char and structure elements, counts 0, 1
   and many, a loop left early; every element is checked against the
   value worked out by hand (those past the count keep their old value)
   and main returns 0. */
int ia[12], ib[12];
long la[8], lb[8];
char ca[10], cb[10];
struct P { int x; long y; } sa[6], sb[6];
int bad;

void check(int k, long got, long want)
{
    if (got != want)
        bad = bad * 3 + k;
}

void fill(void)
{
    int i;
    for (i = 0; i < 12; i++) {
        ia[i] = -1;
        ib[i] = 5 * i + 2;
    }
    for (i = 0; i < 8; i++) {
        la[i] = -1L;
        lb[i] = 65536L * i + 3;
    }
    for (i = 0; i < 10; i++) {
        ca[i] = 'z';
        cb[i] = (char)('a' + i);
    }
    for (i = 0; i < 6; i++) {
        sa[i].x = -1;
        sa[i].y = -1L;
        sb[i].x = i * 7;
        sb[i].y = 100000L + i;
    }
}

void copy_int(int n)
{
    int i;
    for (i = 0; i < n; i++)
        ia[i] = ib[i];
}

void copy_long(int n)
{
    int i;
    for (i = 0; i < n; i++)
        la[i] = lb[i];
}

void copy_char(int n)
{
    int i;
    for (i = 0; i < n; i++)
        ca[i] = cb[i];
}

void copy_struct(int n)
{
    int i;
    for (i = 0; i < n; i++)
        sa[i] = sb[i];
}

void copy_params(int *d, int *s, int n)
{
    int i;
    for (i = 0; i < n; i++)
        d[i] = s[i];
}

/* stops at the first element above `limit` */
int copy_until(int n, int limit)
{
    int i;
    for (i = 0; i < n; i++) {
        if (ib[i] > limit)
            break;
        ia[i] = ib[i];
    }
    return i;
}

/* local arrays: y[i] = i * i, x[i] = y[i] for i < n, then the sum of x */
int local_copy(int n)
{
    int x[8], y[8];
    int i, s;
    for (i = 0; i < 8; i++) {
        x[i] = 1000;
        y[i] = i * i;
    }
    for (i = 0; i < n; i++)
        x[i] = y[i];
    s = 0;
    for (i = 0; i < 8; i++)
        s += x[i];
    return s;
}

/* three arrays at once */
void add_into(int n)
{
    int i;
    for (i = 0; i < n; i++)
        ia[i] = ib[i] + ib[i];
}

int main(void)
{
    int i, t[5];
    fill();
    copy_int(0);
    check(1, ia[0], -1);
    copy_int(1);
    check(2, ia[0], 2);
    check(3, ia[1], -1);
    copy_int(9);
    for (i = 0; i < 12; i++)
        check(4, ia[i], i < 9 ? 5 * i + 2 : -1);
    copy_long(0);
    check(5, la[0], -1L);
    copy_long(1);
    check(6, la[0], 3L);
    check(7, la[1], -1L);
    copy_long(7);
    for (i = 0; i < 8; i++)
        check(8, la[i], i < 7 ? 65536L * i + 3 : -1L);
    copy_char(1);
    check(9, ca[0], 'a');
    check(10, ca[1], 'z');
    copy_char(10);
    for (i = 0; i < 10; i++)
        check(11, ca[i], 'a' + i);
    copy_struct(0);
    check(12, sa[0].x, -1);
    copy_struct(1);
    check(13, sa[0].y, 100000L);
    check(14, sa[1].x, -1);
    copy_struct(5);
    for (i = 0; i < 6; i++) {
        check(15, sa[i].x, i < 5 ? i * 7 : -1);
        check(16, sa[i].y, i < 5 ? 100000L + i : -1L);
    }
    for (i = 0; i < 5; i++)
        t[i] = 0;
    copy_params(t, ib + 2, 0);
    check(17, t[0], 0);
    copy_params(t, ib + 2, 1);
    check(18, t[0], 12);
    check(19, t[1], 0);
    copy_params(t + 1, ib, 4);
    check(20, t[0] + t[1] + t[2] + t[3] + t[4], 12 + 2 + 7 + 12 + 17);
    for (i = 0; i < 12; i++)
        ia[i] = -1;
    check(21, copy_until(12, 30), 6);
    check(22, ia[5], 27);
    check(23, ia[6], -1);
    check(24, copy_until(3, 100), 3);
    check(25, local_copy(0), 8000);
    check(26, local_copy(1), 7000);
    check(27, local_copy(8), 0 + 1 + 4 + 9 + 16 + 25 + 36 + 49);
    add_into(4);
    check(28, ia[3], 34);
    check(29, ia[4], 22);
    return bad;
}
