/* memmove: copies n chars from s2 to s1; the areas may overlap. */
#include <string.h>

void *memmove(void *s1, const void *s2, size_t n)
{
    char *d = (char *)s1;
    const char *s = (const char *)s2;

    if (d == s || n == 0)
        return s1;
    if ((unsigned)d < (unsigned)s || (unsigned)d - (unsigned)s >= n) {
        while (n != 0) {
            *d = *s;
            ++d;
            ++s;
            --n;
        }
    } else {
        d = d + n;
        s = s + n;
        while (n != 0) {
            --d;
            --s;
            *d = *s;
            --n;
        }
    }
    return s1;
}
