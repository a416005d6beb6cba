/* Constant objects lie one after another in the constant section where
   the compiler counts them to be: a structure that ends in a short
   bit-field takes its words and no more, so the compiler knows which
   128-word data page each word of a later object is on. A 32-bit member
   on the last two words of a page is read without a page change between
   them; one that starts on the last word of a page is read with one. */
#include "out.h"

struct tail { unsigned a : 4; unsigned b : 2; };   /* one word */
struct wide { int w[10]; unsigned long v; };      /* v at words 10 and 11 */

/* Words 0, 1 to 115, 116 to 127 (v at 126 and 127), 128 to 244, and 245
   to 256 (v at 255 and 256). */
static const volatile struct tail t1 = { 5, 2 };
static const volatile int pad1[115] = { 1 };
static const volatile struct wide g1 = { { 3 }, 0x40FF6F94UL };
static const volatile int pad2[117] = { 2 };
static const volatile struct wide g2 = { { 4 }, 0x12345678UL };

int main(void)
{
    put_uint(t1.a);
    putchar(',');
    put_uint(t1.b);
    putchar('\n');
    put_hex(g1.v, 8);
    putchar(' ');
    put_int(g1.w[0]);
    putchar('\n');
    put_hex(g2.v, 8);
    putchar(' ');
    put_int(g2.w[0]);
    putchar('\n');
    put_int(pad1[0] + pad2[0]);
    putchar('\n');
    return 0;
}
