/* strchr: the first c (converted to char) in s, the terminating null
   included; a null pointer when there is none. */
#include <string.h>

char *strchr(const char *s, int c)
{
    char ch = (char)c;

    for (;;) {
        if (*s == ch)
            return (char *)s;
        if (*s == '\0')
            return NULL;
        ++s;
    }
}
