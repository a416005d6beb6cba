/* ldiv.c: the quotient (truncated toward zero) and remainder of numer by
   denom, in long. */
#include <stdlib.h>

ldiv_t ldiv(long numer, long denom)
{
    ldiv_t r;

    r.quot = numer / denom;
    r.rem = numer % denom;
    return r;
}
