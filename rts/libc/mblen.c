/* mblen.c: in the C locale every character is one char and no encoding
   has shift states: 0 for a null pointer or a null char, else 1 when n
   allows a char, -1 when n is 0. */
#include <stdlib.h>

int mblen(const char *s, size_t n)
{
    if (s == NULL)
        return 0;
    if (n == 0)
        return -1;
    return *s != '\0';
}
