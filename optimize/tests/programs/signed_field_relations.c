/* expect 00000000 0: a signed bit-field above other fields compared with a variable by each relation, as a value and as a choice's test, with the fields below it set (they must not count in the comparison). */
struct B { unsigned f1 : 3; unsigned f2 : 5; int f3 : 6; unsigned f4 : 2; };
struct B gb[2];
int gy;
int bad;

static void check(int k, long got, long want)
{
    if (got != want && !bad)
        bad = k;
}

/* Bit k of the result: relation k of the field and y (==, !=, <, <=, >, >=). */
static int relations(struct B *p, int y)
{
    int r = 0;
    if (p->f3 == y) r |= 1;
    if (p->f3 != y) r |= 2;
    if (p->f3 < y) r |= 4;
    if (p->f3 <= y) r |= 8;
    if (p->f3 > y) r |= 16;
    if (p->f3 >= y) r |= 32;
    return r;
}

int main(void)
{
    gb[0].f1 = 5;
    gb[0].f2 = 17;
    gb[0].f3 = -3;
    gb[0].f4 = 2;
    gy = -3;
    check(1, (gb[0].f3 != gy) ? 5 : 7, 7);
    check(2, (gb[0].f3 == gy) ? 5 : 7, 5);
    /* equal: ==, <=, >= */
    check(3, relations(&gb[0], -3), 1 | 8 | 32);
    /* -3 > -4: !=, >, >= */
    check(4, relations(&gb[0], -4), 2 | 16 | 32);
    /* -3 < -2: !=, <, <= */
    check(5, relations(&gb[0], -2), 2 | 4 | 8);
    gb[1].f1 = 7;
    gb[1].f2 = 31;
    gb[1].f3 = 31;
    check(6, relations(&gb[1], 31), 1 | 8 | 32);
    gb[1].f3 = -32;
    check(7, relations(&gb[1], -32), 1 | 8 | 32);
    check(8, (long)gb[1].f3, -32L);
    check(9, (long)(gb[1].f3 - gy), -29L);
    /* the other fields kept their values */
    check(10, (long)(gb[0].f1 + gb[0].f2 + gb[0].f4 + gb[1].f1 + gb[1].f2 + gb[1].f4), 62L);
    return bad;
}
