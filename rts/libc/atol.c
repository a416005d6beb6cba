/* atol.c: the long value of the leading decimal number of s, as
   strtol(s, NULL, 10). */
#include <stdlib.h>

long atol(const char *s)
{
    return strtol(s, NULL, 10);
}
