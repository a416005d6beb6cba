/* atoi.c: the int value of the leading decimal number of s, as
   (int)strtol(s, NULL, 10). */
#include <stddef.h>

extern long strtol(const char *s, char **endp, int base);

int atoi(const char *s)
{
    return (int)strtol(s, NULL, 10);
}
