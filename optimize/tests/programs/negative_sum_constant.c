/* expect 28375445 69: f runs its loop over the four structures, each round
   ck = ck * 31 + 7 from 5381 (every c is 0); 28375445h.
   ga[6] / 36 - 13 is -13, and v1 (0) >= -13 holds. A constant of an int
   sum may reach the code generator as 65523 rather than -13: it is the
   same int, and the comparison must see -13. *c5 reads t3 through a char
   pointer (66 & 7 = 2), and gla[2] = 0 is not above 44. */
struct S { int a; long b; unsigned c; int v[4]; };
unsigned long ck = 5381uL;
unsigned long gul0 = 1530994898uL;
int ga[16];
long gla[8];
struct S gs[4];

static unsigned long f(void)
{
    int v1 = ga[3];
    int t3 = 66;
    char *c5 = (char *)&t3;
    struct S *sq = gs;
    if (!((int)(-28L) >= ((t3 % 683) * 6))) {
    }
    if (v1 >= (((ga[6] % 2048) / 36) - 13)) {
        if (44L < gla[*c5 & 7]) {
        } else {
            for (sq = gs + 4; sq > gs;) {
                sq -= 1;
                ck = (ck ^ (unsigned long)(sq->c)) * 31uL + 7uL;
            }
        }
    }
    return ((gul0 * 970848233uL) / 75uL) << 26;
}

long main(void)
{
    f();
    return (long)(ck & 0x7FFFFFFFuL);
}
