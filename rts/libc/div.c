/* div.c: the quotient (truncated toward zero) and remainder of numer by
   denom; div(-32768, -1) gives -32768 and 0 as the division does. */
#include <stdlib.h>

div_t div(int numer, int denom)
{
    div_t r;

    r.quot = numer / denom;
    r.rem = numer % denom;
    return r;
}
