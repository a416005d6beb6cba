/* sprintf.c: sprintf and vsprintf write into a string and end it with a
   null; they return the number of characters, the null left out. */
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

int vsprintf(char *s, const char *fmt, va_list ap)
{
    return _format(s, fmt, ap);
}
