/* atoi.c: the int value of the leading decimal number of s, as
   (int)strtol(s, NULL, 10). */
#include <stdlib.h>

int atoi(const char *s)
{
    return (int)strtol(s, NULL, 10);
}
