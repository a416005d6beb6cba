/* strcoll.c: in the C locale strings collate as strcmp orders them. */
#include <string.h>

int strcoll(const char *s1, const char *s2)
{
    return strcmp(s1, s2);
}
