/* expect 00000064 100: every check below holds, so main returns 100.
   Expressions computed on some paths and again after the join, loop
   invariants, loads of globals and through pointers, with stores, calls
   and conditional evaluation between that must keep them from being
   reused. */
int g;
int arr[8];
long lg;
struct S { int a; int b; } gs;
int calls;

int bump(void) { calls++; g += 10; return g; }

int both_arms(int a, int b, int c)
{
    int x;
    if (c) x = a * b + 1; else x = a * b - 1;
    return x + a * b;
}

/* The product is formed earlier only when c is nonzero, so the return must still compute it for c
   = 0: x is -2 and the result -2 + 12 = 10. */
int one_arm(int a, int b, int c)
{
    int x = 0;
    if (c) x = a * b + 1; else x = c - 2;
    return x + a * b;
}

/* x keeps the product of the old a. For 3, 4 the result is 12 + 4 * 4 = 28 when the arm runs and
   12 + 12 = 24 when it doesn't. */
int changed_in_arm(int a, int b, int c)
{
    int x = a * b;
    if (c) a = a + 1;
    return x + a * b;
}

int global_load(int c)
{
    int x = 0;
    if (c) x = g * 3;
    /* With c = 2, x is already 6 when this raises g from 2 to 12, so the return must load g again:
       6 + 36 = 42. */
    if (c > 1) bump();
    return x + g * 3;
}

int through_pointer(int *p, int c)
{
    int x = arr[2] + 5;
    if (c) *p = 100;
    return x + arr[2] + 5;
}

long long_product(long a, int c)
{
    long x = 0L;
    if (c) x = a * 3L;
    lg = a;
    return x + a * 3L;
}

int invariant(int n, int a, int b)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += a * b;
        /* The change comes after the fourth addition, so one product can't serve the whole loop: 4
           * 6 + 2 * 9 = 42 for n = 6. */
        if (i == 3) a = a + 1;
    }
    return s;
}

int invariant_call(int n, int a)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        s += g * a;
        if (i == 1) bump();
    }
    return s;
}

int conditional_only(int a, int b, int c)
{
    int x = 0;
    /* With c = 0 the && skips the product, and the return has to compute it itself. */
    if (c && (a * b > 5)) x = 1;
    return x + a * b;
}

int member_sum(struct S *p, int c)
{
    int x = gs.a + gs.b;
    if (c) p->a = 50;
    return x + gs.a + gs.b;
}

int shifts(unsigned u, int c)
{
    unsigned x = 0u;
    if (c) x = (u >> 3) + 1u;
    else x = (u >> 3) + 2u;
    return (int)(x + (u >> 3));
}

int main(void)
{
    int bad = 0;
    if (both_arms(3, 4, 1) != 25 || both_arms(3, 4, 0) != 23) bad |= 1;
    if (one_arm(3, 4, 1) != 25 || one_arm(3, 4, 0) != 10) bad |= 2;
    if (changed_in_arm(3, 4, 1) != 28 || changed_in_arm(3, 4, 0) != 24) bad |= 4;
    g = 2;
    calls = 0;
    if (global_load(2) != 42 || calls != 1) bad |= 8;
    g = 2;
    if (global_load(1) != 12) bad |= 16;
    arr[2] = 7;
    /* The order matters: the first call leaves 100 in arr[2], and the second, storing nothing,
       returns 105 + 105 = 210. */
    if (through_pointer(&arr[2], 1) != 117 || through_pointer(&arr[3], 0) != 210) bad |= 32;
    if (long_product(100000L, 1) != 600000L || long_product(5L, 0) != 15L) bad |= 64;
    if (invariant(6, 2, 3) != 42 || invariant(0, 2, 3) != 0) bad |= 128;
    g = 1;
    if (invariant_call(3, 2) != 26) bad |= 256;
    if (conditional_only(2, 3, 1) != 7 || conditional_only(2, 3, 0) != 6) bad |= 512;
    gs.a = 1;
    gs.b = 2;
    if (member_sum(&gs, 1) != 55 || member_sum(&gs, 0) != 104) bad |= 1024;
    if (shifts(80u, 1) != 21 || shifts(80u, 0) != 22) bad |= 2048;
    return 100 + bad;
}
