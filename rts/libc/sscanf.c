/* sscanf.c: formatted input from a string (see scan.c); the end of the
   string is the end of the input. */
#include <stdarg.h>
#include <stdio.h>

extern int _scan(FILE *f, const char *str, const char *fmt, va_list ap);

int sscanf(const char *s, const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = _scan(NULL, s, fmt, ap);
    va_end(ap);
    return n;
}
