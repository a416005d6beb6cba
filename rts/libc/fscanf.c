/* fscanf.c: formatted input from a stream (see scan.c); only stdin can be
   read, any other stream gives EOF and its error indicator set. */
#include <stdarg.h>
#include <stdio.h>

extern int _scan(FILE *f, const char *str, const char *fmt, va_list ap);

int fscanf(FILE *f, const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = _scan(f, NULL, fmt, ap);
    va_end(ap);
    return n;
}
