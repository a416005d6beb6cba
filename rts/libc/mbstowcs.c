/* mbstowcs.c: copies the chars of s up to its null into pwcs, at most n
   of them, with the null when it fits; gives the number copied before the
   null. */
#include <stdlib.h>

size_t mbstowcs(wchar_t *pwcs, const char *s, size_t n)
{
    size_t k = 0;

    while (k < n) {
        pwcs[k] = s[k];
        if (s[k] == '\0')
            return k;
        ++k;
    }
    return k;
}
