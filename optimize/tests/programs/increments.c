/* expect 00000064 100: every check below holds, so main returns 100.
   Pointer steps p = p + k moved into a neighbouring access through p
   (x = *p; p = p + 1 as x = *p++, p = p + 1; x = *p as x = *(p = p + 1)),
   for ints, longs and chars, and the cases that must stay apart. */
int a[6] = {1, 2, 3, 4, 5, 6};
long la[3] = {100000L, 200000L, 300000L};
char text[6] = "hello";

int sum(int *p, int n)
{
    int s = 0, x;
    while (n > 0) {
        x = *p;
        p = p + 1;
        s = s + x;
        n = n - 1;
    }
    return s;                       /* sum(a, 6) = 21 */
}

int pre_step(int *p)
{
    int x, y;
    p = p + 1;
    x = *p;                         /* a[1] = 2 */
    p = p + 2;
    y = *p;                         /* a[3] = 4 */
    return x * 10 + y;              /* 24 */
}

long long_sum(long *q)
{
    long s = 0L, x;
    x = *q;
    q = q + 1;
    s = s + x;
    x = *q;
    q = q + 1;
    s = s + x;
    return s + *q;                  /* 600000 */
}

int count_chars(char *cp)
{
    int n = 0, ch;
    ch = *cp;
    cp = cp + 1;
    while (ch != 0) {
        n = n + 1;
        ch = *cp;
        cp = cp + 1;
    }
    return n;                       /* 5 */
}

int used_twice(int *p)
{
    int x;
    x = *p + *p;
    p = p + 1;
    return x + *p;                  /* 2 * a[0] + a[1] = 4 */
}

int maybe(int *p, int k)
{
    int x;
    x = k ? *p : 0;
    p = p + 1;
    return x * 10 + *p;             /* k = 0: 2; k = 1: 12 */
}

int stores(int *p)
{
    *p = *p + 10;
    p = p + 1;
    *p = *p + 20;
    p = p - 1;
    return *p;                      /* a[0] + 10 = 11 */
}

int backward(int *p)
{
    int x;
    x = *p;
    p = p - 1;
    return x * 10 + *p;             /* p = a + 2: 30 + 2 = 32 */
}

int main(void)
{
    int bad = 0;
    if (sum(a, 6) != 21) bad |= 1;
    if (pre_step(a) != 24) bad |= 2;
    if (long_sum(la) != 600000L) bad |= 4;
    if (count_chars(text) != 5) bad |= 8;
    if (used_twice(a) != 4) bad |= 16;
    if (maybe(a, 0) != 2 || maybe(a, 1) != 12) bad |= 32;
    if (backward(a + 2) != 32) bad |= 64;
    if (stores(a) != 11 || a[0] != 11 || a[1] != 22) bad |= 128;
    return 100 + bad;
}
