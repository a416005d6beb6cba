/* strcmp: compares two strings, each char taken as unsigned char. */
#include <string.h>

int strcmp(const char *s1, const char *s2)
{
    const unsigned char *a = (const unsigned char *)s1;
    const unsigned char *b = (const unsigned char *)s2;

    while (*a == *b) {
        if (*a == 0)
            return 0;
        ++a;
        ++b;
    }
    return *a < *b ? -1 : 1;
}
