/* strpbrk.c: the first char of s1 that is any char of s2, or a null
   pointer. */
#include <string.h>

char *strpbrk(const char *s1, const char *s2)
{
    const char *q;

    for (; *s1 != '\0'; ++s1)
        for (q = s2; *q != '\0'; ++q)
            if (*q == *s1)
                return (char *)s1;
    return NULL;
}
