/* expect 0000002A 42: conditional expressions whose arms assign to one
   variable; every check that fails adds its bit to 42. With c = 1 and
   d = 0: c ? (x = 5) : (x = 9) leaves 5; d ? (y = 5) : (y = 9) leaves 9;
   c ? (x += y) : (x += 100) adds 9 to 5: 14; c ? 7 : 7 is 7. */
int c, d, x, y;
int bad;

void check(int ok, int bit)
{
    if (!ok)
        bad |= bit;
}

int main(void)
{
    c = 1;
    d = 0;
    c ? (x = 5) : (x = 9);
    check(x == 5, 1);
    d ? (y = 5) : (y = 9);
    check(y == 9, 2);
    c ? (x += y) : (x += 100);
    check(x == 14, 4);
    check((c ? 7 : 7) == 7, 8);
    return 42 + bad;
}
