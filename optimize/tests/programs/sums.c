/* expect 0000002A 42: sums with like terms, products of sums and masks by
   constants, shifts of masks; every check that fails adds its bit to 42.
   With a = 7, b = -5, c = 300, u = 0x1234: a * 3 + b + a * 2 = 21 - 5 + 14
   = 30; a * 4 + b * 2 = 18; a * b - a * 3 = -35 - 21 = -56; (a + 3) * 4 =
   40; (u >> 2) * 8 = 0x48D * 8 = 0x2468; (u & 0xF0) >> 4 = 3; (b - a) - b
   = -7; arr[i] = 2i + 1, so arr[(a - 5) * 2 + 1] = arr[5] = 11; (c | 3) * 4
   = 303 * 4 = 0x4BC, & 0xFF = 0xBC. */
int a, b, c;
unsigned u;
int arr[6];
int bad;

void check(int ok, int bit)
{
    if (!ok)
        bad |= bit;
}

int main(void)
{
    int i;
    a = 7;
    b = -5;
    c = 300;
    u = 0x1234;
    check(a * 3 + b + a * 2 == 30, 1);
    check(a * 4 + b * 2 == 18, 2);
    check(a * b - a * 3 == -56, 4);
    check((a + 3) * 4 == 40, 8);
    check((u >> 2) * 8 == 0x2468, 16);
    check(((u & 0xF0) >> 4) == 3, 32);
    check((b - a) - b == -7, 64);
    for (i = 0; i < 6; i++)
        arr[i] = i * 2 + 1;
    check(arr[(a - 5) * 2 + 1] == 11, 128);
    check(((c | 3) * 4 & 0xFF) == 0xBC, 256);
    return 42 + bad;
}
