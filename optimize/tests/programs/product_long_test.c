/* expect 00000064 100: every check below holds, so main returns 100.
   A product of ints waits in P while the other operand compares longs;
   a comparison of longs may read one of them through P, so the product
   must not stay there. */
unsigned long big = 961551658uL;
long low = -5L;
int k = 7;

int minus_product(int m)
{
    return (big != big) - m * 6;                    /* 0 - 6m */
}

int plus_product(int m)
{
    return (low < 0L) + m * 3;                      /* 1 + 3m */
}

int product_minus(int m)
{
    return m * 5 - (big == 961551658uL);            /* 5m - 1 */
}

int main(void)
{
    if (minus_product(k) != -42) return 1;
    if (plus_product(k) != 22) return 2;
    if (product_minus(k) != 34) return 3;
    if (minus_product(-3) != 18) return 4;
    if (plus_product(0) != 1) return 5;
    return 100;
}
