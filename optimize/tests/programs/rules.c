/* expect 0000002A 42: divisions and remainders by powers of two of negative
   and unsigned values, shifts, masks, unsigned tests and a switch of one
   case; every check that fails adds its bit to 42. */
int n, m;
unsigned u, v;
int bad;

int one(int x)
{
    switch (x) {
    case 3: return 10;
    default: return 1;
    }
}

void check(int got, int want, int bit)
{
    if (got != want)
        bad |= bit;
}

int main(void)
{
    n = -7;
    m = 100;
    u = 0xFFF3;
    v = 5;
    check(n / 4, -1, 1);                 /* division truncates toward zero */
    check(n % 4, -3, 2);                 /* the remainder takes the dividend's sign */
    check(n >> 1, -4, 4);                /* the shift fills with the sign */
    check((int)(u / 16), 4095, 8);       /* 65523 / 16 */
    check((int)(u % 16), 3, 16);         /* 65523 - 4095 * 16 */
    check(m / 8 * 8, 96, 32);
    check((n & 0x7F) / 4, 30, 64);       /* 0x79 = 121, 121 / 4 */
    check(u >= 0, 1, 128);
    check(v < 1, 0, 256);
    check(one(3) + one(4), 11, 512);
    check((m << 2) >> 3, 50, 1024);      /* 400 >> 3 */
    check(~n, 6, 2048);
    check(n * -3, 21, 4096);
    check(-(n - m), 107, 8192);
    check((int)((u >> 8) & 0xFF), 255, 16384);
    return 42 + bad;
}
