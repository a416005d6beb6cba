/* expect 00000049 73: 20 + 3 + 1 + 3 + 7 + 9 + 5 + 7 + 2 + 5 + 6 + 5, constant and implied tests. */
#define MODE 2
int pick(void)
{
    switch (MODE) {
    case 1: return 10;
    case 2: return 20;
    default: return 30;
    }
}
int pick_none(void)
{
    switch (7) {
    case 1: return 1;
    case 2: return 2;
    }
    /* Reached because 7 matches no label and the switch has no default. */
    return 3;
}
int nested(int x)
{
    int r = 0;
    if (x < 10) {
        /* Any x below 10 is also below 20, so this test holds whenever it is reached and r = 2
           never runs. */
        if (x < 20)
            r = 1;
        else
            r = 2;
    } else
        r = 3;
    return r;
}
int equal_then(int x)
{
    if (x == 5) {
        /* x is known to be 5 here, so the test holds and the return of 8 is never taken. */
        if (x != 3)
            return 7;
        return 8;
    }
    return 9;
}
int same_arms(int c, int a)
{
    int r;
    if (c)
        r = a;
    else
        r = a;
    return r + 1;
}
int dead_tests(void)
{
    if (0)
        return 1;
    while (0) {
    }
    return 2;
}
unsigned cases(unsigned k)
{
    switch (k) {
    case 1:
    /* Labels 1, 2 and the default all give 5, so only k = 3 makes a difference to the result. */
    case 2: return 5;
    case 3: return 6;
    default: return 5;
    }
}
int main(void)
{
    return pick() + pick_none() + nested(5) + nested(15) + equal_then(5) + equal_then(3) +
           same_arms(1, 4) + same_arms(0, 6) + dead_tests() + (int)cases(2) + (int)cases(3) +
           (int)cases(9);
}
