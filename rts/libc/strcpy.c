/* strcpy: copies s2 with its terminating null into s1. */
#include <string.h>

char *strcpy(char *s1, const char *s2)
{
    char *d = s1;

    while ((*d = *s2) != '\0') {
        ++d;
        ++s2;
    }
    return s1;
}
