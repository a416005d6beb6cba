/* expect 00000064 100: every check below holds, so no bit of `bad` is set
   and main returns 100. Copy and constant propagation of locals: a value
   assigned once, the last constant inside a straight stretch, a const
   local set inside a loop, a parameter copied before it changes, a switch
   on a known value, and stores combined into one. */
int g;
int h;
volatile int v;

int once(void)
{
    int a, b;
    a = 5;
    b = a + 1;
    return b;                       /* 6 */
}

int both_arms(int k)
{
    int x;
    if (k)
        x = 5;
    else
        x = 5;
    return x + k;                   /* 5 + k */
}

int stretch(int k)
{
    int x = 1, y;
    x = 2;
    y = x * 3;                      /* 6 */
    if (k)
        x = 7;
    return y + x;                   /* k ? 13 : 8 */
}

int const_in_loop(int n)
{
    int i, s = 0, a;
    for (i = 0; i < n; i++) {
        const int c = i * 2;
        if (i > 0)
            s += a;                 /* the previous round's c */
        a = c;
    }
    return s;                       /* n = 5: 0 + 2 + 4 + 6 = 12 */
}

int copy_then_change(int p)
{
    int q = p;
    p = p + 1;
    return q * 10 + p;              /* p = 3: 30 + 4 = 34 */
}

int known_switch(void)
{
    int k = 2;
    switch (k) {
    case 1: return 10;
    case 2: return 20;
    default: return 30;
    }
}

int known_test(void)
{
    int k = 0, r = 1;
    if (k)
        r = 2;
    return r;                       /* 1 */
}

int steps(void)
{
    int x = 3;
    x += 4;                         /* 7 */
    x *= 2;                         /* 14 */
    x -= 1;                         /* 13 */
    return x;
}

int chained(void)
{
    int a, b, c;
    a = b = 9;
    c = a + b;                      /* 18 */
    b = c - 1;                      /* 17 */
    return a + b + c;               /* 9 + 17 + 18 = 44 */
}

int conditional_store(int k)
{
    int x = 1, y;
    k ? (x = 5) : 0;
    y = x;                          /* k ? 5 : 1 */
    (k > 1) && (x = 9);
    return y * 10 + x;              /* k = 0: 11; k = 1: 55; k = 2: 59 */
}

int combined(void)
{
    g = 1;
    g += 3;
    g += 4;                         /* 8 */
    h = 2;
    h *= 3;
    h *= 5;                         /* 30 */
    return g + h;                   /* 38 */
}

int volatile_steps(void)
{
    v = 0;
    v += 3;
    v += 4;
    return v;                       /* 7 */
}

unsigned wrap(void)
{
    unsigned u = 65535u;
    u += 1;
    return u;                       /* 0 */
}

long wide(void)
{
    long l = 65535L;
    l += 1;
    return l;                       /* 65536 */
}

char *text(void)
{
    char *s = "abc";
    return s + 1;
}

int main(void)
{
    int bad = 0;
    if (once() != 6) bad |= 1;
    if (both_arms(0) != 5 || both_arms(2) != 7) bad |= 2;
    if (stretch(0) != 8 || stretch(1) != 13) bad |= 4;
    if (const_in_loop(5) != 12) bad |= 8;
    if (copy_then_change(3) != 34) bad |= 16;
    if (known_switch() != 20 || known_test() != 1) bad |= 32;
    if (steps() != 13 || chained() != 44) bad |= 64;
    if (conditional_store(0) != 11 || conditional_store(1) != 55 ||
        conditional_store(2) != 59)
        bad |= 128;
    if (combined() != 38 || g != 8 || h != 30) bad |= 256;
    if (volatile_steps() != 7) bad |= 512;
    if (wrap() != 0 || wide() != 65536L) bad |= 1024;
    if (*text() != 'b' || *("abc" + 2) != 'c') bad |= 2048;
    return 100 + bad;
}
