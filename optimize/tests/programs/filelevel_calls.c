/* expect 0000003C 60: the file level of -o3: scale() always gets k = 3,
   add3() always 4, unused() and spare() are never called, bump()'s value
   is always discarded, even() and odd() call each other with a static
   counter in even(), and twice() and negate() are reached only through a
   table of function pointers: 21 + 14 + 3 + 12 + 10 = 60. */
static int counter;
static int scale(int a, int k) { return a * k; }
static int add3(int v) { return v + 3; }
static int unused(int v) { return v * 100; }
int spare(int v) { return unused(v) + 1; }
static int bump(void) { counter += 5; return counter; }
static int odd(int n);
static int even(int n)
{
    static int calls;
    calls++;
    return n == 0 ? calls : odd(n - 1);
}
static int odd(int n) { return n == 0 ? 0 : even(n - 1); }
static int twice(int x) { return 2 * x; }
static int negate(int x) { return -x; }
static int (*const table[2])(int) = {twice, negate};

int main(void)
{
    int r = 0;
    bump();
    bump();
    r += scale(2, 3) + scale(5, 3);
    r += add3(4) + add3(4);
    r += even(4);
    r += table[0](7) + table[1](2);
    r += counter;
    return r;
}
