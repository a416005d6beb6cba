/* expect 00000000 0: counted loops whose body ends in a test that leaves the loop or goes on to its end (a repeat block on 70), each checked against its worked-out trips. */
int bad;
long gl[8];
unsigned long gk = 7uL;
int sel;
unsigned g;

static void check(int k, unsigned got, unsigned want)
{
    if (got != want)
        bad = bad * 3 + k;
}

unsigned leave(unsigned long v)
{
    int i = 12;
    g = 0;
    do {
        if (sel == 3) g += 100; else g++;
        if ((v != gk) && (gl[2] >= gl[6])) break;
        i -= 1;
    } while (i > 2);
    return g;
}

unsigned either(int n)
{
    int i;
    g = 0;
    for (i = 0; i < n; i++) {
        g += 2;
        if (gl[1] == 0L || gl[3] < gl[4]) continue;
        g += 1000;
    }
    return g;
}

int main(void)
{
    check(1, leave(7uL), 10u);
    check(2, leave(8uL), 1u);
    gl[6] = 5L;
    check(3, leave(8uL), 10u);
    sel = 3;
    check(4, leave(7uL), 1000u);
    check(5, either(6), 12u);
    gl[1] = 1L;
    check(6, either(6), 6012u);
    gl[4] = 1L;
    check(7, either(6), 12u);
    return bad;
}
