/* expect 00000000 0: an int array element read through a char pointer inside a loop that stores into the array through an int pointer: the read sees each store (a char is one word here, so it reads the whole element). */
int ga[16];
int bad;

static void check(int k, long got, long want)
{
    if (got != want && !bad)
        bad = k;
}

static void down(void)
{
    char *c3 = (char *)&ga[8];
    int *q7;
    for (q7 = ga + 16; q7 > ga;) {
        q7 -= 2;
        *q7 = (*q7 + ((((*c3 & 16383) << 1) & 511) << 3)) % 4096;
    }
}

int main(void)
{
    int k;
    for (k = 0; k < 16; k++)
        ga[k] = k * 7 + 1;
    down();
    /* ga[8] = 57 adds (114 & 511) << 3 = 912 to ga[14], ga[12], ga[10]
       and ga[8] itself (969); then (1938 & 511) << 3 = 3216 is added to
       ga[6], ga[4], ga[2] and ga[0]. */
    check(1, ga[14], 1011);
    check(2, ga[10], 983);
    check(3, ga[8], 969);
    check(4, ga[6], 3259);
    check(5, ga[0], 3217);
    check(6, ga[1], 8);
    return bad;
}
