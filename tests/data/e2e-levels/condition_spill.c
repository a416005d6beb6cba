/* A statement whose comparison values wait in address registers while
   three pointer variables hold AR5-AR7 (the loop keeps them in registers
   at -o0): the value stored through a pointer loaded from memory comes
   back from a frame word after the comparison waiting since before its
   branches goes to one. Each call is checked against the values worked
   out from the C rules. */
#include <stdio.h>

static unsigned g_word;
static unsigned *g_ptr = &g_word;
static unsigned w70 = 0x4EE8;
static unsigned w477 = 0xDAC5;
static long g_out;

static int add(int a, int b) { return a + b; }

static long mixed(long p9, int p10)
{
    long l504;
    unsigned long l493 = 0x8A1AF5AAL;
    int n = 0;
    for (;;) {
        unsigned long **l505;
        unsigned *l522 = &w70;
        unsigned *l523 = &w477;
        l504 = 0x6841587AL;
        g_out = add(add(l504 && ((l505 = 0) == 0), 3),
                    (*l523 = !add(((*g_ptr = (l504 < p9)) == (p10 >= ((*l522 |= 0) == l493))), 0)) <= 0U);
        if (++n == 2) break;
    }
    return g_out;
}

static void check(long p9, int p10)
{
    long r;
    w477 = 0xDAC5;
    g_word = 7;
    r = mixed(p9, p10);
    printf("%ld %u %u %u\n", r, g_word, w477, w70);
}

int main(void)
{
    check(0x70000000L, 3);
    check(0x70000000L, -1);
    check(5L, -1);
    check(5L, 3);
    return 0;
}
