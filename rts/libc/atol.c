/* atol.c: the long value of the leading decimal number of s, as
   strtol(s, NULL, 10). */
#include <stddef.h>

extern long strtol(const char *s, char **endp, int base);

long atol(const char *s)
{
    return strtol(s, NULL, 10);
}
