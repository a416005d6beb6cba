/* printf.c: printf and vprintf write to the host's standard output
   (port 0); fprintf writes there too for both stdout and stderr. */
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

int vprintf(const char *fmt, va_list ap)
{
    return _format(NULL, fmt, ap);
}

int fprintf(FILE *f, const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = _format(NULL, fmt, ap);
    va_end(ap);
    return n;
}
