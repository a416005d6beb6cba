/* strncat.c: appends at most n chars of s2 (fewer when its null comes
   first) to the end of s1, then a null; gives s1. */
#include <string.h>

char *strncat(char *s1, const char *s2, size_t n)
{
    char *p = s1;

    while (*p != '\0')
        ++p;
    while (n != 0 && *s2 != '\0') {
        *p = *s2;
        ++p;
        ++s2;
        --n;
    }
    *p = '\0';
    return s1;
}
