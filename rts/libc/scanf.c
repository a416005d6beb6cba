/* scanf.c: formatted input from stdin (see scan.c). */
#include <stdarg.h>
#include <stdio.h>

extern int _scan(FILE *f, const char *str, const char *fmt, va_list ap);

int scanf(const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = _scan(stdin, NULL, fmt, ap);
    va_end(ap);
    return n;
}
