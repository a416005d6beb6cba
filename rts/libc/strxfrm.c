/* strxfrm.c: in the C locale the transformed string is s2 itself: copies
   it with its null into s1 when it fits in n chars, and gives its length
   (s1 is left alone when the length is n or more). */
#include <string.h>

size_t strxfrm(char *s1, const char *s2, size_t n)
{
    size_t len = strlen(s2);

    if (len < n)
        memcpy(s1, s2, len + 1);
    return len;
}
