/* strstr: the first occurrence of s2 in s1; s1 itself when s2 is empty;
   a null pointer when there is none. */
#include <string.h>

char *strstr(const char *s1, const char *s2)
{
    const char *p;
    const char *q;

    if (*s2 == '\0')
        return (char *)s1;
    for (; *s1 != '\0'; ++s1) {
        p = s1;
        q = s2;
        while (*q != '\0' && *p == *q) {
            ++p;
            ++q;
        }
        if (*q == '\0')
            return (char *)s1;
    }
    return NULL;
}
