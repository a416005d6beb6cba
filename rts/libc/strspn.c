/* strspn.c: the length of the first part of s1 made only of chars of
   s2. */
#include <string.h>

size_t strspn(const char *s1, const char *s2)
{
    size_t n = 0;
    const char *q;

    for (;;) {
        if (s1[n] == '\0')
            return n;
        for (q = s2; *q != s1[n]; ++q)
            if (*q == '\0')
                return n;
        ++n;
    }
}
