/* expect 00000000 0: trip counts and final values of counted loops (each case checked against its worked-out pair). */
unsigned g;
unsigned long gl;
int bad;

static void check(int k, unsigned trips, int last, unsigned want_trips, int want_last)
{
    if (trips != want_trips || last != want_last)
        bad = bad * 3 + k;
}

int up1_lt(int n) { int i; g = 0; for (i = 0; i < n; i++) g++; return i; }
int up1_le(int n) { int i; g = 0; for (i = 0; i <= n; i++) g++; return i; }
int up1_ne(int n) { int i; g = 0; for (i = 0; i != n; i++) g++; return i; }
int down1_gt(int n) { int i; g = 0; for (i = n; i > 0; i--) g++; return i; }
int down1_ge(int n) { int i; g = 0; for (i = n; i >= 0; i--) g++; return i; }
int up2_lt(int n) { int i; g = 0; for (i = 1; i < n; i += 2) g++; return i; }
int up3_le(int n) { int i; g = 0; for (i = 1; i <= n; i += 3) g++; return i; }
int down2_gt(int n) { int i; g = 0; for (i = n; i > 0; i -= 2) g++; return i; }
int down3_ge(int n) { int i; g = 0; for (i = n; i >= 0; i -= 3) g++; return i; }
int up2_ne(int n) { int i; g = 0; for (i = 0; i != n; i += 2) g++; return i; }
unsigned uup1_lt(unsigned n) { unsigned u; g = 0; for (u = 0; u < n; u++) g++; return u; }
unsigned uup3_lt(unsigned n) { unsigned u; g = 0; for (u = 0; u < n; u += 3) g++; return u; }
unsigned udown1_gt(unsigned n) { unsigned u; g = 0; for (u = n; u > 0; u--) g++; return u; }
unsigned udown2_ge(unsigned n) { unsigned u; g = 0; for (u = n; u >= 2; u -= 2) g++; return u; }
unsigned uodd_ne(void) { unsigned u; g = 0; for (u = 1; u != 7; u += 2) g++; return u; }
int wide3(void) { int i; g = 0; for (i = -30000; i < 30000; i += 3) g++; return i; }
int do_lt(int n) { int i = 5; g = 0; do { g++; i++; } while (i < n); return i; }
int sum_used(int n) { int i; g = 0; for (i = 0; i < n; i++) g += i; return i; }
long long_lt(long n) { long l; gl = 0; for (l = 0; l < n; l++) gl++; g = (unsigned)(gl >> 4); return (int)(l & 0x7fff); }
int char_lt(int n) { char c; g = 0; for (c = 0; c < n; c++) g++; return c; }
int at_exit(int n, int k) { int i; g = 0; for (i = 0; i < n; i++) { if (i == k) break; g++; } return i; }
int shrink(int n) { int i; g = 0; for (i = 0; i < n; i++) { n--; g++; } return i; }

int main(void)
{
    static const int ns[4] = {-1, 0, 1, 32767};
    int k;
    for (k = 0; k < 4; k++) {
        int n = ns[k];
        int r = up1_lt(n);
        check(1, g, r, n > 0 ? n : 0, n > 0 ? n : 0);
        r = down1_gt(n);
        check(2, g, r, n > 0 ? n : 0, n > 0 ? 0 : n);
    }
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
    return bad;
}
