/* expect 00000064 100: every check below holds, so main returns 100.
   The complement and the negation of a relation's value (0 or 1) taken
   as unsigned are compared and widened as unsigned values: ~1u is 65534,
   ~0u 65535, -1u 65535. */
unsigned big = 54898u, low;

int not_at_least(unsigned y)
{
    if (~(unsigned)(low < 3u) >= y) return 1;
    return 0;
}

int neg_above(unsigned y)
{
    if (-(unsigned)(low < 3u) > y) return 1;
    return 0;
}

int main(void)
{
    unsigned v;
    /* low is 0: low < 3u is 1 */
    if (not_at_least(big) != 1) return 1;         /* 65534 >= 54898 */
    if (not_at_least(65534u) != 1) return 2;
    if (not_at_least(65535u) != 0) return 3;
    if (neg_above(big) != 1) return 4;            /* 65535 > 54898 */
    if (neg_above(65535u) != 0) return 5;
    v = ~(unsigned)(low < 3u);
    if (v != 65534u) return 6;
    if ((unsigned long)~(unsigned)(low < 3u) != 65534uL) return 7;
    if (~(low < 3u) >= 0) return 8;               /* an int: -2 */
    if ((long)~(low < 3u) != -2L) return 9;
    low = 5;                                      /* low < 3u is 0 */
    if (not_at_least(65535u) != 1) return 10;
    if (neg_above(0u) != 0) return 11;            /* -0u is 0 */
    return 100;
}
