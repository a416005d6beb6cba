/* strncpy: copies at most n chars of s2 into s1 and fills the rest of the
   n chars with nulls. */
#include <string.h>

char *strncpy(char *s1, const char *s2, size_t n)
{
    char *d = s1;

    while (n != 0 && *s2 != '\0') {
        *d++ = *s2++;
        --n;
    }
    while (n != 0) {
        *d++ = '\0';
        --n;
    }
    return s1;
}
