/* expect 00000000 0: nested counted loops, coalesced (200 x 100) or not (200 x 300), with variable bounds and inner steps. */
unsigned g;
unsigned long gl;
int bad;

void check(int k, unsigned long got, unsigned long want)
{
    /* A single failure leaves its own k in bad; further failures are mixed in through the factor
       3. */
    if (got != want)
        bad = bad * 3 + k;
}

void c200x100(void) { int i, j; for (i = 0; i < 200; i++) for (j = 0; j < 100; j++) g++; }
void c200x300(void) { int i, j; for (i = 0; i < 200; i++) for (j = 0; j < 300; j++) gl++; }
/* The i terms add up to 190 * 10 = 1900 and the j terms to 45 * 20 = 900, which leaves 1000. */
int ij_used(void) { int i, j, s = 0; for (i = 0; i < 20; i++) for (j = 0; j < 10; j++) s += i - j; return s; }
int var_inner(int n, int m)
{
    int i, j, x = 0;
    for (i = 0; i < n; i++) {
        /* x starts afresh in each outer round. For n = 5 and m = 4 it ends at 12, 19, 26, 33 and
           40, which add 130 to g. */
        x = 7 * i;
        for (j = 0; j < m; j++)
            x += 3;
        g += x;
    }
    return x;
}
/* j is read after both loops, so n must be above 0 for it to have a value. For n = 10 the count is
   10 + 9 + ... + 1 = 55. */
int tri(int n) { int i, j; g = 0; for (i = 0; i < n; i++) for (j = i; j < n; j++) g++; return j; }
int outer_work(void) { int i, j, t = 0; for (i = 0; i < 30; i++) { t += i; for (j = 0; j < 40; j++) g++; } return t; }

int main(void)
{
    g = 0;
    c200x100();
    check(1, g, 20000u);
    gl = 0;
    c200x300();
    check(2, gl, 60000ul);
    check(3, (unsigned long)ij_used(), 1000ul);
    g = 0;
    check(4, (unsigned long)var_inner(5, 4), 40ul);
    check(5, g, 130ul);
    g = 0;
    check(6, (unsigned long)var_inner(0, 4), 0ul);
    check(7, (unsigned long)tri(10), 10ul);
    check(8, g, 55ul);
    g = 0;
    check(9, (unsigned long)outer_work(), 435ul);
    check(10, g, 1200ul);
    return bad;
}
