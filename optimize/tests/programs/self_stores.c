/* expect 00000000 0: a store whose value reads its own target (x = x * x, x *= x, x = x * 3 + x) where the target is read before the store and again after a loop. */
unsigned long gul0 = 1283357164uL;
unsigned gu0 = 5u, gc = 7u;
unsigned long ck;
int ga[16] = {1, 2, 3, 4};
long gl2 = 300L;
unsigned gu1 = 7u;
int bad;

static void check(int k, long got, long want)
{
    if (got != want && !bad)
        bad = k;
}

static unsigned f1(long c)
{
    return (unsigned)c & 0u;
}

/* 1283357164 * 1283357164 modulo 2^32 is 0x5E60F190. */
static long square(void)
{
    int k;
    f1((long)(12uL <= ((gu0 < gc) ? gul0 : gul0)));
    gul0 = gul0 * gul0;
    for (k = 0; k < 16; k++)
        ck = ck + (unsigned long)ga[k];
    return (long)(gul0 & 0x7FFFFFFFuL);
}

static long compound(void)
{
    int k;
    f1(gl2);
    gl2 *= gl2;
    for (k = 0; k < 4; k++)
        ck += (unsigned long)ga[k];
    return gl2;
}

static unsigned sum_self(void)
{
    int k;
    f1((long)gu1);
    gu1 = gu1 * 3u + gu1;
    for (k = 0; k < 4; k++)
        ck += (unsigned long)ga[k];
    return gu1;
}

int main(void)
{
    check(1, square(), 0x5E60F190L);
    check(2, compound(), 90000L);
    check(3, (long)sum_self(), 28L);
    /* ga sums to 10, added three times */
    check(4, (long)ck, 30L);
    return bad;
}
