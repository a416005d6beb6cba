/* printf.c: printf writes to the host's standard output (port 0). */
#include <stdarg.h>
#include <stdio.h>

extern int _format(char *dest, const char *fmt, va_list ap);

int printf(const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = _format(NULL, fmt, ap);
    va_end(ap);
    return n;
}
