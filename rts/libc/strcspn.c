/* strcspn.c: the length of the first part of s1 made of no char of s2. */
#include <string.h>

size_t strcspn(const char *s1, const char *s2)
{
    size_t n = 0;
    const char *q;

    while (s1[n] != '\0') {
        for (q = s2; *q != '\0'; ++q)
            if (*q == s1[n])
                return n;
        ++n;
    }
    return n;
}
