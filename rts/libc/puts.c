/* puts.c: writes a string and a newline to the host's standard output. */
#include <stdio.h>

int puts(const char *s)
{
    while (*s != '\0') {
        putchar(*s);
        ++s;
    }
    putchar('\n');
    return 0;
}
