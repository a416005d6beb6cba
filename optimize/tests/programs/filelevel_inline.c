/* expect 000000D2 210: level-3 inlining candidates. s20() reads eight
   ints, one long and its parameter (about 20 units), s21() one more int
   (about 21); both are called twice, two() calls both, and pair() is
   called from one site. Each gk is k and big = 100000 (as int: -31072,
   since 100000 - 65536 = 34464 is above 32767): 1+...+8 = 36, so
   s20(a) = 36 - 31072 + a and s21(a) = 45 - 31072 + a.
   Summed in long: s20(1) + s21(2) = 37 + 47 - 62144, two(3) = s20(3) +
   s21(3) = 39 + 48 - 62144, pair(5) = 10; with 4 * 31072 = 124288
   added back r = 181, and main returns r + 29 = 210. */
int g1 = 1, g2 = 2, g3 = 3, g4 = 4, g5 = 5, g6 = 6, g7 = 7, g8 = 8, g9 = 9;
long big = 100000L;
static int s20(int a) { return g1 + g2 + g3 + g4 + g5 + g6 + g7 + g8 + (int)big + a; }
static int s21(int a) { return g1 + g2 + g3 + g4 + g5 + g6 + g7 + g8 + g9 + (int)big + a; }
static long two(int a) { return (long)s20(a) + s21(a); }
static int pair(int v) { return v * 2; }

int main(void)
{
    long r = 0;
    r += s20(1);
    r += s21(2);
    r += two(3);
    r += pair(5);
    r += 4L * 31072L;
    return (int)(r + 29);
}
