/* memcpy: copies n chars from s2 to s1 (the areas must not overlap). */
#include <string.h>

void *memcpy(void *s1, const void *s2, size_t n)
{
    char *d = (char *)s1;
    const char *s = (const char *)s2;

    while (n != 0) {
        *d++ = *s++;
        --n;
    }
    return s1;
}
