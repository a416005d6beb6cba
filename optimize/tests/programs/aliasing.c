/* expect 00000064 100: every check below holds, so main returns 100.
   Neighbouring stores to one object are merged only when nothing between
   may read the object: stores through pointers of each width that may
   point at the object or into it, char pointers, globals a call changes,
   structure members and volatile objects. */
int g;
int m[4];
long lg;
char c[4];
struct pair { int a; int b; } s;

int through_same(int *p, int *q)
{
    *p = 3;
    *p = *p + *q;                   /* p == q: 3 + 3 = 6 */
    return *p;
}

int global_and_pointer(int *p)
{
    g = 4;
    g = g + *p;                     /* p == &g: 8 */
    return g;
}

int pointer_and_global(int *p)
{
    *p = 5;
    *p = *p + g;                    /* p == &g: 10 */
    return *p;
}

int neighbours(int *p)
{
    p[0] = 1;
    p[1] = 2;
    p[0] = p[0] + p[1];             /* 3 */
    p[1] = p[1] * 10;               /* 20 */
    return p[0] + p[1];             /* 23 */
}

int long_halves(long *lp, int *ip)
{
    *lp = 0x20002L;
    *lp = *lp + *ip;                /* ip at one of the long's words, 2 */
    return (int)(*lp & 0xFF);       /* 4 */
}

int chars(char *cp, char *dp)
{
    *cp = 10;
    *cp = *cp + *dp;                /* cp == dp: 20 */
    return *cp;
}

int bump(void)
{
    g = g + 100;
    return 0;
}

int call_between(void)
{
    int y;
    g = 5;
    bump();
    y = g;                          /* 105 */
    return y;
}

int members(struct pair *sp, int *ip)
{
    sp->a = 1;
    sp->a = sp->a + *ip;            /* ip == &sp->a: 2 */
    sp->b = 7;
    sp->b = sp->b + sp->a;          /* 9 */
    return sp->a * 100 + sp->b;     /* 209 */
}

int member_twice(void)
{
    s.a = 1;
    s.a = 2;
    return s.a + s.b;               /* s.b is 0: 2 */
}

int member_call(void)
{
    s.b = 1;
    bump();
    s.b = s.b + g;                  /* g was 105, now 205: 206 */
    return s.b;
}

int local_pointer(void)
{
    int x, y;
    int *p = &x;
    x = 1;
    *p = 2;
    y = x;                          /* 2 */
    *p = *p + y;                    /* 4 */
    return x + y;                   /* 6 */
}

int main(void)
{
    int bad = 0;
    if (through_same(m, m) != 6 || through_same(m, m + 1) != 3 + m[1]) bad |= 1;
    if (global_and_pointer(&g) != 8) bad |= 2;
    if (pointer_and_global(&g) != 10) bad |= 4;
    if (neighbours(m) != 23) bad |= 8;
    if (long_halves(&lg, (int *)&lg) != 4) bad |= 16;
    if (chars(c, c) != 20 || chars(c, c + 1) != 10 + c[1]) bad |= 32;
    if (call_between() != 105) bad |= 64;
    if (members(&s, &s.a) != 209) bad |= 128;
    s.b = 0;
    if (member_twice() != 2) bad |= 256;
    s.b = 0;
    if (member_call() != 206) bad |= 512;
    if (local_pointer() != 6) bad |= 1024;
    return 100 + bad;
}
