/* expect 0000002A 42: masks that reach into sums, ORs, products and shifts;
   every check that fails adds its bit to 42. With n = 0x1234, m = -3,
   u = 0xABCD, l = 100000 and k = 3: (n + 0x1234) & 0xFF is 0x2468 & 0xFF =
   0x68; (u | 0x0F) & 0xF0 is 0xC0; l * k = 300000 = 0x493E0, & 0xFF is
   0xE0; (n ^ 3) >> 2 is 0x1237 >> 2 = 0x48D; m & ~0x7FFF is negative;
   n | 7 is 0x1237 >= 8; n * m = -13980 is even; (u >> 4) & 0xF is 0xC. */
int n, m;
unsigned u;
long l, k;
int bad;

void check(int ok, int bit)
{
    if (!ok)
        bad |= bit;
}

int main(void)
{
    n = 0x1234;
    m = -3;
    u = 0xABCD;
    l = 100000L;
    k = 3L;
    check(((n + 0x1234) & 0xFF) == 0x68, 1);
    check(((u | 0x0F) & 0xF0) == 0xC0, 2);
    check((int)((l * k) & 0xFFL) == 0xE0, 4);
    check(((n ^ 3) >> 2) == 0x48D, 8);
    check((m & ~0x7FFF) < 0, 16);
    check((n | 7) >= 8, 32);
    check(((n * m) & 1) == 0, 64);
    check(((u >> 4) & 0xF) == 0xC, 128);
    return 42 + bad;
}
