/* The left operand of a comparison is a store through a pointer, whose
   value waits in the frame while the right operand is computed: a call
   whose argument is a compound assignment through another pointer, with a
   call of its own on the right. The register that addresses the second
   destination goes to the frame before the inner call and must come back
   after it, whatever registers the first store used. Each result is worked
   out from C (int 16 bits, long 32). */
#include <stdio.h>

long g;
long *pg = &g;
int h;
int *ph = &h;
unsigned long u;
unsigned ui;
int calls;

long id(long a) { return a; }
int idi(int a) { return a; }
int zero(void) { calls++; return 0; }
int one(void) { calls++; return 1; }

int main(void)
{
    unsigned long *p = &u;
    unsigned *q = &ui;
    unsigned l = 0xBF4F;
    unsigned m = 3;
    int r;

    g = 0xB8C105A8;                  /* -1195309656 */
    r = ((*p) = 5) <= id((*pg) ^= (l & (zero() != 0)));
    printf("%ld %d %lu\n", g, r, u); /* unchanged; 5 <= 3099657640 */

    g = 100;
    r = ((*p) = 500) <= id((*pg) += (l & (one() != 0)));
    printf("%ld %d %lu\n", g, r, u); /* 101; 500 <= 101 is false */

    h = 7;
    r = ((*q) = 9) < idi((*ph) ^= (m & (one() != 0)));
    printf("%d %d %u\n", h, r, ui);  /* 7 ^ 1; 9 < 6 is false */

    h = -4;
    r = ((*q) = 2) > idi((*ph) -= (m & (zero() == 0)));
    printf("%d %d %u %d\n", h, r, ui, calls); /* -5: 65531 as unsigned; 2 > 65531 is false */
    return 0;
}
