/* expect 00000000 0: trip counts and final values of counted loops (each case checked against its worked-out pair). */
unsigned g;
unsigned long gl;
int bad;

/* trips is unsigned because a loop here can run 32768 times, one more than a 16-bit int can hold. */
static void check(int k, unsigned trips, int last, unsigned want_trips, int want_last)
{
    if (trips != want_trips || last != want_last)
        bad = bad * 3 + k;
}

/* Clears g, counts the rounds in it and returns the counter as the loop left it. The functions
   below follow this pattern, except that sum_used and long_lt leave other values in g. */
int up1_lt(int n) { int i; g = 0; for (i = 0; i < n; i++) g++; return i; }
/* n may be at most 32766: the loop ends only once i has passed n, and i cannot go past 32767. */
int up1_le(int n) { int i; g = 0; for (i = 0; i <= n; i++) g++; return i; }
int up1_ne(int n) { int i; g = 0; for (i = 0; i != n; i++) g++; return i; }
int down1_gt(int n) { int i; g = 0; for (i = n; i > 0; i--) g++; return i; }
/* For n of 0 or more the loop ends at -1 after n + 1 rounds; a negative n comes back unchanged. */
int down1_ge(int n) { int i; g = 0; for (i = n; i >= 0; i--) g++; return i; }
/* Starting from 1 keeps i odd, so with n = 32767 it lands exactly on 32767 after 16383 rounds and
   does not overflow. */
int up2_lt(int n) { int i; g = 0; for (i = 1; i < n; i += 2) g++; return i; }
int up3_le(int n) { int i; g = 0; for (i = 1; i <= n; i += 3) g++; return i; }
int down2_gt(int n) { int i; g = 0; for (i = n; i > 0; i -= 2) g++; return i; }
int down3_ge(int n) { int i; g = 0; for (i = n; i >= 0; i -= 3) g++; return i; }
/* n must be even and not negative, or i steps past it without ever being equal. */
int up2_ne(int n) { int i; g = 0; for (i = 0; i != n; i += 2) g++; return i; }
unsigned uup1_lt(unsigned n) { unsigned u; g = 0; for (u = 0; u < n; u++) g++; return u; }
unsigned uup3_lt(unsigned n) { unsigned u; g = 0; for (u = 0; u < n; u += 3) g++; return u; }
unsigned udown1_gt(unsigned n) { unsigned u; g = 0; for (u = n; u > 0; u--) g++; return u; }
/* The bound equals the step, so the subtraction cannot wrap below 0: 65535 goes down to 1 in 32767
   rounds. */
unsigned udown2_ge(unsigned n) { unsigned u; g = 0; for (u = n; u >= 2; u -= 2) g++; return u; }
unsigned uodd_ne(void) { unsigned u; g = 0; for (u = 1; u != 7; u += 2) g++; return u; }
/* The distance covered is 60000, more than a signed 16-bit int can hold, although i itself stays
   in range throughout. */
int wide3(void) { int i; g = 0; for (i = -30000; i < 30000; i += 3) g++; return i; }
/* The body runs before the first test, so n = -1 still gives one round and returns 6. */
int do_lt(int n) { int i = 5; g = 0; do { g++; i++; } while (i < n); return i; }
/* g takes the sum of the counter values rather than the number of rounds: 299 * 300 / 2 = 44850
   for n = 300, which fits only because g is unsigned. */
int sum_used(int n) { int i; g = 0; for (i = 0; i < n; i++) g += i; return i; }
/* The count is kept in gl because 70000 does not fit in g, which gets it divided by 16: 4375. The
   mask brings the final value into int range: 70000 & 0x7fff = 4464. */
long long_lt(long n) { long l; gl = 0; for (l = 0; l < n; l++) gl++; g = (unsigned)(gl >> 4); return (int)(l & 0x7fff); }
int char_lt(int n) { char c; g = 0; for (c = 0; c < n; c++) g++; return c; }
/* The break comes before g++, so an early exit leaves g equal to k. When k is not below n, the
   loop ends by its own test with g and i both equal to n. */
int at_exit(int n, int k) { int i; g = 0; for (i = 0; i < n; i++) { if (i == k) break; g++; } return i; }
/* The bound falls by one while i rises by one, so they meet halfway: from n = 10, both are 5 after
   five rounds. */
int shrink(int n) { int i; g = 0; for (i = 0; i < n; i++) { n--; g++; } return i; }

/* The table of every relation with steps of 1, 2 and 3, signed and unsigned,
   over n = -1, 0, 1 and 32767 (65535, 0, 1, 32767 unsigned), each with its
   variable read after the loop. Where C leaves that n undefined or endless
   (i <= 32767, i != n never met), the row takes a neighbouring n. Going up,
   i starts at 0 (1 for the signed steps of 2 and 3 to < and <=, which keeps
   i below 32768); going down, i starts at n and stops at the bound. */
#define UP(T, name, start, REL, s) T name(T n) { T i; g = 0; for (i = start; i REL n; i += s) g++; return i; }
/* The unsigned loops with >= need a bound of at least the step, since u >= 0u is always true and a
   smaller bound would let the subtraction wrap. */
#define DOWN(T, name, REL, bound, s) T name(T n) { T i; g = 0; for (i = n; i REL bound; i -= s) g++; return i; }
UP(int, tuplt1, 0, <, 1)
UP(int, tuplt2, 1, <, 2)
UP(int, tuplt3, 1, <, 3)
UP(int, tuple1, 0, <=, 1)
UP(int, tuple2, 1, <=, 2)
UP(int, tuple3, 1, <=, 3)
UP(int, tupne1, 0, !=, 1)
UP(int, tupne2, 0, !=, 2)
UP(int, tupne3, 0, !=, 3)
DOWN(int, tdngt1, >, 0, 1)
DOWN(int, tdngt2, >, 0, 2)
DOWN(int, tdngt3, >, 0, 3)
DOWN(int, tdnge1, >=, 0, 1)
DOWN(int, tdnge2, >=, 0, 2)
DOWN(int, tdnge3, >=, 0, 3)
DOWN(int, tdnne1, !=, 0, 1)
DOWN(int, tdnne2, !=, 0, 2)
DOWN(int, tdnne3, !=, 0, 3)
UP(unsigned, uuplt1, 0u, <, 1)
UP(unsigned, uuplt2, 0u, <, 2)
UP(unsigned, uuplt3, 0u, <, 3)
UP(unsigned, uuple1, 0u, <=, 1)
UP(unsigned, uuple2, 0u, <=, 2)
UP(unsigned, uuple3, 0u, <=, 3)
UP(unsigned, uupne1, 0u, !=, 1)
UP(unsigned, uupne2, 0u, !=, 2)
UP(unsigned, uupne3, 0u, !=, 3)
DOWN(unsigned, udngt1, >, 0u, 1)
DOWN(unsigned, udngt2, >, 1u, 2)
DOWN(unsigned, udngt3, >, 2u, 3)
DOWN(unsigned, udnge1, >=, 1u, 1)
DOWN(unsigned, udnge2, >=, 2u, 2)
DOWN(unsigned, udnge3, >=, 3u, 3)
DOWN(unsigned, udnne1, !=, 0u, 1)
DOWN(unsigned, udnne2, !=, 0u, 2)
DOWN(unsigned, udnne3, !=, 0u, 3)

struct srow { int f, n; unsigned trips; int last; };
/* f is an index into ufn, n the argument, trips the value expected in g and last the value
   expected back. */
struct urow { int f; unsigned n, trips, last; };
/* The position in this array is the f of the rows in srows, so a function added anywhere but at
   the end shifts the numbers those rows use. */
static int (*const sfn[])(int) = {
    tuplt1, tuplt2, tuplt3, tuple1, tuple2, tuple3, tupne1, tupne2, tupne3, tdngt1, tdngt2, tdngt3,
    tdnge1, tdnge2, tdnge3, tdnne1, tdnne2, tdnne3
};
static unsigned (*const ufn[])(unsigned) = {
    uuplt1, uuplt2, uuplt3, uuple1, uuple2, uuple3, uupne1, uupne2, uupne3, udngt1, udngt2, udngt3,
    udnge1, udnge2, udnge3, udnne1, udnne2, udnne3
};
/* For example {7, 6, 3u, 6} calls tupne2 with 6: i takes 0, 2 and 4, then stops at 6 after three
   rounds. {10, 32767, 16384u, -1} starts tdngt2 from an odd number, so it steps over 0 and ends at
   -1. */
static const struct srow srows[] = {
    {0, -1, 0u, 0}, {0, 0, 0u, 0}, {0, 1, 1u, 1}, {0, 32767, 32767u, 32767}, {1, -1, 0u, 1},
    {1, 0, 0u, 1}, {1, 1, 0u, 1}, {1, 32767, 16383u, 32767}, {2, -1, 0u, 1}, {2, 0, 0u, 1},
    {2, 1, 0u, 1}, {2, 32767, 10922u, 32767}, {3, -1, 0u, 0}, {3, 0, 1u, 1}, {3, 1, 2u, 2},
    {3, 32766, 32767u, 32767}, {4, -1, 0u, 1}, {4, 0, 0u, 1}, {4, 1, 1u, 3},
    {4, 32766, 16383u, 32767}, {5, -1, 0u, 1}, {5, 0, 0u, 1}, {5, 1, 1u, 4},
    {5, 32766, 10922u, 32767}, {6, 32766, 32766u, 32766}, {6, 0, 0u, 0}, {6, 1, 1u, 1},
    {6, 32767, 32767u, 32767}, {7, 32766, 16383u, 32766}, {7, 0, 0u, 0}, {7, 2, 1u, 2},
    {7, 6, 3u, 6}, {8, 32766, 10922u, 32766}, {8, 0, 0u, 0}, {8, 3, 1u, 3}, {8, 6, 2u, 6},
    {9, -1, 0u, -1}, {9, 0, 0u, 0}, {9, 1, 1u, 0}, {9, 32767, 32767u, 0}, {10, -1, 0u, -1},
    {10, 0, 0u, 0}, {10, 1, 1u, -1}, {10, 32767, 16384u, -1}, {11, -1, 0u, -1}, {11, 0, 0u, 0},
    {11, 1, 1u, -2}, {11, 32767, 10923u, -2}, {12, -1, 0u, -1}, {12, 0, 1u, -1}, {12, 1, 2u, -1},
    {12, 32767, 32768u, -1}, {13, -1, 0u, -1}, {13, 0, 1u, -2}, {13, 1, 1u, -1},
    {13, 32767, 16384u, -1}, {14, -1, 0u, -1}, {14, 0, 1u, -3}, {14, 1, 1u, -2},
    {14, 32767, 10923u, -2}, {15, 32766, 32766u, 0}, {15, 0, 0u, 0}, {15, 1, 1u, 0},
    {15, 32767, 32767u, 0}, {16, 32766, 16383u, 0}, {16, 0, 0u, 0}, {16, 2, 1u, 0}, {16, 6, 3u, 0},
    {17, 32766, 10922u, 0}, {17, 0, 0u, 0}, {17, 3, 1u, 0}, {17, 6, 2u, 0}
};
/* Some of the != rows rely on wrapping modulo 65536. In {8, 1u, 43691u, 1u} a step of 3 goes from
   0 to 1, as 3 * 43691 = 131073 = 2 * 65536 + 1. A step of 2 can only meet an even n, so its rows
   use even values. */
static const struct urow urows[] = {
    {0, 65535u, 65535u, 65535u}, {0, 0u, 0u, 0u}, {0, 1u, 1u, 1u}, {0, 32767u, 32767u, 32767u},
    {1, 65534u, 32767u, 65534u}, {1, 0u, 0u, 0u}, {1, 1u, 1u, 2u}, {1, 32767u, 16384u, 32768u},
    {2, 65535u, 21845u, 65535u}, {2, 0u, 0u, 0u}, {2, 1u, 1u, 3u}, {2, 32767u, 10923u, 32769u},
    {3, 65534u, 65535u, 65535u}, {3, 0u, 1u, 1u}, {3, 1u, 2u, 2u}, {3, 32767u, 32768u, 32768u},
    {4, 32766u, 16384u, 32768u}, {4, 0u, 1u, 2u}, {4, 1u, 1u, 2u}, {4, 32767u, 16384u, 32768u},
    {5, 65534u, 21845u, 65535u}, {5, 0u, 1u, 3u}, {5, 1u, 1u, 3u}, {5, 32767u, 10923u, 32769u},
    {6, 65535u, 65535u, 65535u}, {6, 0u, 0u, 0u}, {6, 1u, 1u, 1u}, {6, 32767u, 32767u, 32767u},
    {7, 65534u, 32767u, 65534u}, {7, 0u, 0u, 0u}, {7, 32766u, 16383u, 32766u}, {7, 2u, 1u, 2u},
    {8, 65535u, 21845u, 65535u}, {8, 0u, 0u, 0u}, {8, 1u, 43691u, 1u}, {8, 32767u, 54613u, 32767u},
    {9, 65535u, 65535u, 0u}, {9, 0u, 0u, 0u}, {9, 1u, 1u, 0u}, {9, 32767u, 32767u, 0u},
    {10, 65535u, 32767u, 1u}, {10, 0u, 0u, 0u}, {10, 1u, 0u, 1u}, {10, 32767u, 16383u, 1u},
    {11, 65535u, 21845u, 0u}, {11, 0u, 0u, 0u}, {11, 1u, 0u, 1u}, {11, 32767u, 10922u, 1u},
    {12, 65535u, 65535u, 0u}, {12, 0u, 0u, 0u}, {12, 1u, 1u, 0u}, {12, 32767u, 32767u, 0u},
    {13, 65535u, 32767u, 1u}, {13, 0u, 0u, 0u}, {13, 1u, 0u, 1u}, {13, 32767u, 16383u, 1u},
    {14, 65535u, 21845u, 0u}, {14, 0u, 0u, 0u}, {14, 1u, 0u, 1u}, {14, 32767u, 10922u, 1u},
    {15, 65535u, 65535u, 0u}, {15, 0u, 0u, 0u}, {15, 1u, 1u, 0u}, {15, 32767u, 32767u, 0u},
    {16, 65534u, 32767u, 0u}, {16, 0u, 0u, 0u}, {16, 32766u, 16383u, 0u}, {16, 2u, 1u, 0u},
    {17, 65535u, 21845u, 0u}, {17, 0u, 0u, 0u}, {17, 1u, 43691u, 0u}, {17, 32767u, 54613u, 0u}
};


int main(void)
{
    static const int ns[4] = {-1, 0, 1, 32767};
    int k;
    unsigned r;
    for (k = 0; k < 4; k++) {
        int n = ns[k];
        /* The call is made in its own statement so that g already holds its count when the
           arguments of check are evaluated. This r hides the unsigned one outside the loop. */
        int r = up1_lt(n);
        check(1, g, r, n > 0 ? n : 0, n > 0 ? n : 0);
        r = down1_gt(n);
        check(2, g, r, n > 0 ? n : 0, n > 0 ? 0 : n);
    }
    /* The comma runs the loop before g is read, and the second call supplies the final value. C
       does not fix the order of the arguments, but both calls leave the same count in g, so they
       must be given the same n. */
    check(3, (up1_le(-1), g), up1_le(-1), 0, 0);
    check(4, (up1_le(1), g), up1_le(1), 2, 2);
    check(5, (up1_le(32766), g), up1_le(32766), 32767u, 32767);
    check(6, (up1_ne(0), g), up1_ne(0), 0, 0);
    check(7, (up1_ne(32767), g), up1_ne(32767), 32767u, 32767);
    check(8, (down1_ge(-1), g), down1_ge(-1), 0, -1);
    check(9, (down1_ge(1), g), down1_ge(1), 2, -1);
    check(10, (down1_ge(32767), g), down1_ge(32767), 32768u, -1);
    check(11, (up2_lt(1), g), up2_lt(1), 0, 1);
    check(12, (up2_lt(2), g), up2_lt(2), 1, 3);
    check(13, (up2_lt(32767), g), up2_lt(32767), 16383u, 32767);
    check(14, (up3_le(0), g), up3_le(0), 0, 1);
    check(15, (up3_le(2), g), up3_le(2), 1, 4);
    check(16, (up3_le(32765), g), up3_le(32765), 10922u, 32767);
    check(17, (down2_gt(-1), g), down2_gt(-1), 0, -1);
    check(18, (down2_gt(2), g), down2_gt(2), 1, 0);
    check(19, (down2_gt(32767), g), down2_gt(32767), 16384u, -1);
    check(20, (down3_ge(0), g), down3_ge(0), 1, -3);
    check(21, (down3_ge(2), g), down3_ge(2), 1, -1);
    check(22, (down3_ge(32767), g), down3_ge(32767), 10923u, -2);
    check(23, (up2_ne(0), g), up2_ne(0), 0, 0);
    check(24, (up2_ne(32766), g), up2_ne(32766), 16383u, 32766);
    /* The counter ends at 65535, which becomes -1 as a 16-bit int, hence the expected last value. */
    check(25, (uup1_lt(65535u), g), (int)uup1_lt(65535u), 65535u, -1);
    check(26, (uup1_lt(1), g), (int)uup1_lt(1), 1, 1);
    check(27, (uup3_lt(65535u), g), (int)uup3_lt(65535u), 21845u, -1);
    check(28, (uup3_lt(1), g), (int)uup3_lt(1), 1, 3);
    check(29, (udown1_gt(65535u), g), (int)udown1_gt(65535u), 65535u, 0);
    check(30, (udown2_ge(65535u), g), (int)udown2_ge(65535u), 32767u, 1);
    check(31, (uodd_ne(), g), (int)uodd_ne(), 3, 7);
    check(32, (wide3(), g), wide3(), 20000u, 30000);
    check(33, (do_lt(-1), g), do_lt(-1), 1, 6);
    check(34, (do_lt(10), g), do_lt(10), 5, 10);
    check(35, (sum_used(300), g), sum_used(300), 44850u, 300);
    check(36, (sum_used(0), g), sum_used(0), 0, 0);
    check(37, (long_lt(70000L), g), (int)long_lt(70000L), 4375u, 70000L & 0x7fff);
    check(38, (char_lt(100), g), char_lt(100), 100, 100);
    check(39, (at_exit(50, 20), g), at_exit(50, 20), 20, 20);
    check(40, (at_exit(10, 20), g), at_exit(10, 20), 10, 10);
    check(41, (shrink(10), g), shrink(10), 5, 5);
    /* The table: the first wrong row is reported as 100 + its place. */
    for (r = 0; r < sizeof srows / sizeof srows[0] && !bad; r++) {
        /* The call must come before the test below, which reads the count it left in g. A failure
           in the checks above keeps bad nonzero, and then neither table is run. */
        int last = sfn[srows[r].f](srows[r].n);
        if (g != srows[r].trips || last != srows[r].last)
            bad = 100 + (int)r;
    }
    for (r = 0; r < sizeof urows / sizeof urows[0] && !bad; r++) {
        unsigned last = ufn[urows[r].f](urows[r].n);
        /* Rows of the unsigned table are reported from 200 up, clear of the 72 signed rows, which
           take 100 to 171. */
        if (g != urows[r].trips || last != urows[r].last)
            bad = 200 + (int)r;
    }
    return bad;
}
