/* expect 00000000 0: unsigned counters stepped down (u-- is u + 0xffffu), from constant and variable starts, each checked against its worked-out trips and last value. */
unsigned g;
int bad;

static void check(int k, unsigned trips, unsigned last, unsigned want_trips, unsigned want_last)
{
    if (trips != want_trips || last != want_last)
        bad = bad * 3 + k;
}

unsigned from_max(void) { unsigned u; g = 0; for (u = 65535u; u > 0; u--) g++; return u; }
unsigned from_n(unsigned n) { unsigned u; g = 0; for (u = n; u != 0; u--) g++; return u; }
unsigned pre_dec(void) { unsigned j = 0; g = 0; while (--j) g++; return j; }
unsigned down_to(unsigned n) { unsigned u; g = 0; for (u = 1000u; u != n; u--) g++; return u; }
unsigned lt_down(unsigned n) { unsigned u; g = 0; for (u = 5u; u < n; u--) g++; return u; }

int main(void)
{
    unsigned r;
    r = from_max(); check(1, g, r, 65535u, 0u);
    r = from_n(65535u); check(2, g, r, 65535u, 0u);
    r = from_n(1u); check(3, g, r, 1u, 0u);
    r = from_n(0u); check(4, g, r, 0u, 0u);
    r = pre_dec(); check(5, g, r, 65535u, 0u);
    r = down_to(10u); check(6, g, r, 990u, 10u);
    r = lt_down(10u); check(7, g, r, 6u, 65535u);
    r = lt_down(3u); check(8, g, r, 0u, 5u);
    return bad;
}
