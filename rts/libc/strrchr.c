/* strrchr: the last c (converted to char) in s, the terminating null
   included; a null pointer when there is none. */
#include <string.h>

char *strrchr(const char *s, int c)
{
    char ch = (char)c;
    const char *last = NULL;

    for (;;) {
        if (*s == ch)
            last = s;
        if (*s == '\0')
            return (char *)last;
        ++s;
    }
}
