/* memset: stores c, converted to char, into the first n chars of s. */
#include <string.h>

void *memset(void *s, int c, size_t n)
{
    char *d = (char *)s;

    while (n != 0) {
        *d++ = (char)c;
        --n;
    }
    return s;
}
