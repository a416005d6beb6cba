/* expect 00000064 100: every check below holds, so main returns 100.
   Locals assigned in several places whose values never meet (straight
   lines, two loops on one counter, a pointer set twice) next to ones whose
   values do meet (both arms of an if, a loop's entry and body values), a
   variable whose address is taken, a store under && and self-updates. */
int g;
int a1[8], b1[8];
int arr[6] = {1, 2, 3, 4, 5, 6};

void use(int v) { g = g * 3 + v; }

int straight(int a)
{
    int x;
    x = a + 1;                      /* 6 */
    use(x);
    x = a * 2;                      /* 10 */
    use(x);
    return x;
}

int ifelse(int c)
{
    int x;
    if (c) x = 1;
    else x = 2;
    use(x);
    return x;
}

int two_loops(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) s += i;       /* 0+1+2+3+4 = 10 */
    for (i = n; i > 0; i -= 2) s += i;    /* 5+3+1 = 9 */
    return s;
}

int updates(int a)
{
    int x = a;
    x = x + 3;                      /* 7 */
    use(x);
    x = 7;
    x = x * a;                      /* 28 */
    return x;
}

int addressed(int a)
{
    int x, *p = &x;
    x = a;
    use(*p);                        /* 3 */
    x = a + 1;
    *p += 1;                        /* 5 */
    return x;
}

int cond_store(int a)
{
    int x = 1;
    use(x);
    a && (x = 9);
    return x;
}

long longs(long v)
{
    long t;
    t = v * 3;                      /* 300000 */
    use((int)(t / 1000));           /* 300 */
    t = v - 1;
    return t;
}

int ptrs(void)
{
    int *p;
    int s;
    p = arr;
    s = *p;                         /* 1 */
    p = arr + 3;
    s = s * 10 + *p;                /* 14 */
    return s;
}

void copy(int n)
{
    int i;
    for (i = 0; i < n; i++) a1[i] = b1[i];
}

int loop_values(int n)
{
    int x = 1, k;
    for (k = 0; k < n; k++) {
        use(x);                     /* 1, then 2, 4 */
        x = x * 2;
    }
    return x;                       /* 8 for n = 3 */
}

int main(void)
{
    int i;
    g = 0;
    if (straight(5) != 10 || g != 28) return 1;     /* 0*3+6 = 6, 6*3+10 = 28 */
    g = 0;
    if (ifelse(1) != 1 || ifelse(0) != 2 || g != 5) return 2;   /* 1, 1*3+2 */
    if (two_loops(5) != 19) return 3;
    g = 0;
    if (updates(4) != 28 || g != 7) return 4;
    g = 0;
    if (addressed(3) != 5 || g != 3) return 5;
    g = 0;
    if (cond_store(0) != 1 || cond_store(2) != 9 || g != 4) return 6;   /* 1, 1*3+1 */
    g = 0;
    if (longs(100000L) != 99999L || g != 300) return 7;
    if (ptrs() != 14) return 8;
    for (i = 0; i < 8; i++) b1[i] = i * i;
    copy(5);
    if (a1[4] != 16 || a1[5] != 0 || a1[0] != 0) return 9;
    g = 0;
    if (loop_values(3) != 8 || g != 19) return 10;  /* 1, 1*3+2 = 5, 5*3+4 = 19 */
    return 100;
}
