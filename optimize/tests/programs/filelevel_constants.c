/* expect 00000050 80: parameters that get one value at every call, at -o3.
   outer() always gets 6 and 2 and hands 6 - 1 and 2 to middle(), which
   hands 5 * 2 to inner(); main also calls inner(10, 3), so inner's first
   parameter is 10 everywhere and its second varies: 21 + 30 = 51.
   down_even() and down_odd() call each other with step 1 always:
   107 + 3, hits 5. scale() gets 3 at every call but one: 23. twice() is
   also called through a pointer: 16. wrap(4) hands 4 + 4 - 6 to shift(),
   which main calls with 2 as well: 8. peek() always gets hits, read as it
   is at each call: 5 + 15, hits 25. poke() always gets *cursor but changes
   it before handing its value to deep(): 50 + 60, table[1] 7. limit is
   only read (constant), passed down through cap() to lim(): 10. Then
   table[1] + hits = 32; 380 - 300 = 80. */
static int hits;
static int limit = 4;
static int table[4] = {3, 5, 7, 9};
static int *cursor;
static int (*op)(int);

static int inner(int v, int w) { return v * w; }
static int middle(int u, int w) { return inner(u * 2, w) + 1; }
static int outer(int t, int w) { return middle(t - 1, w); }

static int down_odd(int n, int step);
static int down_even(int n, int step)
{
    hits++;
    return n <= 0 ? 0 : 1 + down_odd(n - step, step);
}
static int down_odd(int n, int step) { return n <= 0 ? 100 : 2 + down_even(n - step, step); }

static int scale(int x, int k) { return x * k; }
static int twice(int x) { return x + x; }
static int shift(int s) { return 1 << s; }
static int wrap(int q) { return shift(q + q - 6); }

static int peek(int v)
{
    hits += 10;
    return v;
}
static int deep(int v) { return v * 10; }
static int poke(int v)
{
    *cursor += 1;
    return deep(v);
}

static int lim(int n) { return n < limit ? n : limit; }
static int cap(int n) { return lim(n) + 1; }

int main(void)
{
    int r = 0, a, b;
    r += outer(6, 2) + inner(10, 3);
    r += down_even(5, 1);
    r += down_even(2, 1);
    r += scale(2, 3) + scale(4, 3) + scale(1, 5);
    op = twice;
    r += twice(4) + op(4);
    r += wrap(4) + shift(2);
    a = peek(hits);
    b = peek(hits);
    r += a + b;
    cursor = &table[1];
    r += poke(*cursor);
    r += poke(*cursor);
    r += cap(limit) + cap(limit);
    r += table[1] + hits;
    return r - 300;
}
