/* expect 00000064 100: every check below holds, so main returns 100.
   Assignments and steps inside expressions, stores of constants far from
   their first use (behind a loop, behind two arms), a store right before
   the test of its variable, and locals that hold one constant, string or
   address all along (a long, a float, pointers left without a register
   because every one is live across calls). */
int g;
int arr[6] = {1, 2, 3, 4, 5, 6};
long big;

int bump(int v)
{
    g = g + v;
    return g;
}

int nested(int a)
{
    int x, y;
    y = (x = a + 2) * 3;            /* x = 5, y = 15 */
    return x + y;                   /* 20 */
}

int steps(int *p)
{
    int i = 1, s;
    s = p[i++] + 10;                /* p[1] = 2: s = 12, i = 2 */
    s = s + p[i--];                 /* p[2] = 3: s = 15, i = 1 */
    return s * 10 + i;              /* 151 */
}

int commas(int a)
{
    int x;
    x = (bump(a), g) + 1;
    return x;
}

int delayed(int n)
{
    int k, i, s;
    k = 7;
    s = 0;
    i = 0;
    do {
        s += i;
        i++;
    } while (i < n);
    return s + k;
}

int arms(int c)
{
    int k, y;
    k = 40;
    if (c)
        y = 1;
    else
        y = 2;
    return k + y;
}

int merged(int a)
{
    int x;
    x = bump(a);
    if (x < 5)
        return 1;
    x -= 10;
    if (x)
        return 2;
    return 3;
}

long longs(int a)
{
    long l;
    l = 70000L;
    big = l + a;
    l = 70000L;
    return l - big;                 /* -a */
}

float floats(int a)
{
    float f = 2.5f;
    return f * a;
}

int strings(void)
{
    char *s = "hey";
    return s[1] + s[2];             /* 101 + 121 */
}

int pointers(int n)
{
    int *p, *q, *r, *s;
    int t = 0;
    p = &arr[0];
    q = &arr[1];
    r = &arr[2];
    s = &arr[3];
    while (n-- > 0)
        t += *p + *q + *r + *s + bump(1);
    return t;                       /* g = 0: 11 + 12 + 13 */
}

int main(void)
{
    int ok = 0;
    if (nested(3) == 20) ok += 10;
    if (steps(arr) == 151) ok += 10;
    g = 5;
    if (commas(2) == 8 && g == 7) ok += 10;
    if (delayed(4) == 13 && delayed(0) == 7) ok += 10;
    if (arms(0) == 42 && arms(1) == 41) ok += 10;
    g = 0;
    if (merged(3) == 1) {
        g = 0;
        if (merged(10) == 3) {
            g = 0;
            if (merged(20) == 2) ok += 10;
        }
    }
    if (longs(5) == -5L && big == 70005L) ok += 10;
    if (floats(4) == 10.0f) ok += 10;
    if (strings() == 222) ok += 10;
    g = 0;
    if (pointers(3) == 36) ok += 10;
    return ok;
}
