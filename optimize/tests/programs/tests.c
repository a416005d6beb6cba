/* expect 0000002A 42: relations and tests the simplifier rewrites, each
   check that fails adds its bit to 42. With n = -7, m = 100, u = 3 and
   v = 0: n == m is false, n != m true; u >= 0 always holds; v < 1 and
   !v hold; u > 0 holds; n <= -7 holds and n < -7 does not; m & 7 is 4,
   so (m & 7) < 8 holds; u ^ 4 is 7 (true); -n is 7 (true); the loop
   counts down from 5 to 0 while c != 0. */
int n, m;
unsigned u, v;
int bad;

void check(int ok, int bit)
{
    if (!ok)
        bad |= bit;
}

int main(void)
{
    int c, k;
    n = -7;
    m = 100;
    u = 3;
    v = 0;
    check(!(n == m), 1);
    check(n != m, 2);
    check(u >= 0, 4);
    check(v < 1, 8);
    check(!v, 16);
    check(u > 0, 32);
    check(n <= -7 && !(n < -7), 64);
    check((m & 7) < 8 && (m & 7) == 4, 128);
    if (u ^ 4)
        check(1, 0);
    else
        bad |= 256;
    if (-n)
        check(1, 0);
    else
        bad |= 512;
    c = 5;
    k = 0;
    while (c != 0) {
        c = c - 1;
        k = k + 1;
    }
    check(k == 5 && c == 0, 1024);
    check((n < 0 ? -n : n) == 7, 2048);
    check((u >= 0 ? 9 : 3) == 9, 4096);
    return 42 + bad;
}
