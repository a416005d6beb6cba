/* strcat: appends s2 to the end of s1. */
#include <string.h>

char *strcat(char *s1, const char *s2)
{
    char *d = s1;

    while (*d != '\0')
        ++d;
    while ((*d = *s2) != '\0') {
        ++d;
        ++s2;
    }
    return s1;
}
