/* memchr.c: the first of the n chars at s that equals c converted to
   unsigned char, or a null pointer. */
#include <string.h>

void *memchr(const void *s, int c, size_t n)
{
    const unsigned char *p = (const unsigned char *)s;
    unsigned char u = (unsigned char)c;

    while (n != 0) {
        if (*p == u)
            return (void *)p;
        ++p;
        --n;
    }
    return NULL;
}
