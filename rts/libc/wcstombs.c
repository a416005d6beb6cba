/* wcstombs.c: copies the wide characters of pwcs up to its null into s, at
   most n chars, with the null when it fits; gives the number copied
   before the null. */
#include <stdlib.h>

size_t wcstombs(char *s, const wchar_t *pwcs, size_t n)
{
    size_t k = 0;

    while (k < n) {
        s[k] = pwcs[k];
        if (pwcs[k] == '\0')
            return k;
        ++k;
    }
    return k;
}
