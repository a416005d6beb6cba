/* expect 0008FFD8 216: f returns 9 and sets g to -40; 9 * 65536 - 40.
   A counted loop (a repeat block on 70 at the higher levels) whose body
   calls the remainder routine and reads a word of its frame after a
   branch: the routine leaves ARP at AR1, so at the block's head ARP is not
   the one the code falling in left. gua[2] is 3 and ~gul0 = 9955E607h is
   at least gul0, so every round stores -40 + (0 & ...). */
struct S { int a; long b; unsigned c; int v[4]; };
int g = 7;
int gi3 = -3630;
long gl0 = -14150L;
unsigned long gul0 = 1722423800uL;
unsigned gua[8] = {1u, 2u, 3u};
struct S gs[4];

static unsigned f(int *pa)
{
    int i = 12;
    do {
        *pa = (((gua[2] ? ~gul0 : ((gs[0].v[3] < *pa) ? 0uL : gul0)) >= gul0)
                   ? ((-40) + ((gs[1].a & 1023) & ((gi3 % 512) ^ 80)))
                   : (((((unsigned long)gl0 < (15uL << 24)) || (556638643uL <= gul0)) & 1023) << 2));
        i -= 1;
    } while (i > 3);
    return 9u;
}

long main(void)
{
    long rv = (long)f(&g);
    return rv * 65536L + g;
}
