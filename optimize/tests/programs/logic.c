/* expect 0000002A 42: tests joined by && and ||, zero-or-power tests and
   single-bit tests used as values; every check that fails adds its bit to
   42. With x = 0, y = 4 and z = 6: !x && !(y - 4) holds; !(!y || !z)
   holds; x == 0 || x == 4 and y == 0 || y == 4 hold, z == 0 || z == 4 does
   not; ((y & 4) != 0) + ((z & 1) == 0) is 1 + 1 = 2; (z & 8) == 8 is 0. */
int x, y, z;
int bad;

void check(int ok, int bit)
{
    if (!ok)
        bad |= bit;
}

int main(void)
{
    x = 0;
    y = 4;
    z = 6;
    check(!x && !(y - 4), 1);
    check(!(!y || !z), 2);
    check(x == 0 || x == 4, 4);
    check(y == 0 || y == 4, 8);
    check(!(z == 0 || z == 4), 16);
    check(((y & 4) != 0) + ((z & 1) == 0) == 2, 32);
    check(((z & 8) == 8) == 0, 64);
    return 42 + bad;
}
