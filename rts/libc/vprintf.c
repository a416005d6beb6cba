/* vprintf.c: printf with the arguments of a va_list. */
#include <stdarg.h>
#include <stdio.h>

extern int _format(char *dest, const char *fmt, va_list ap);

int vprintf(const char *fmt, va_list ap)
{
    return _format(NULL, fmt, ap);
}
