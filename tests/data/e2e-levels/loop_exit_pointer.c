/* A loop left when a test kept in an auxiliary register is 0 ("BANZ $+4"
   over "B loop"): the register pointer was switched back only on the jump
   back, so after the last pass the call after the loop pushed its
   arguments through the wrong register and returned to address 1. */
#include <stdio.h>

int GA, n, q;

static void g(void) { n++; }

int main(void)
{
    int i;
    for (i = 8; i > 0; i--)
        if (0 < ((q + 511) % 997) - 507)
            g();
    for (i = 3; i-- > 0;)
        GA = ((256 + q) % 1000) * (GA % 32);
    printf("%d\n", n);
    printf("%d\n", GA);
    return 0;
}
