/* sprintf.c: sprintf writes into a string and ends it with a null; it
   returns the number of characters, the null left out. */
#include <stdarg.h>
#include <stdio.h>

extern int _format(char *dest, const char *fmt, va_list ap);

int sprintf(char *s, const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = _format(s, fmt, ap);
    va_end(ap);
    return n;
}
