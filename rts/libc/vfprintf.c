/* vfprintf.c: fprintf with the arguments of a va_list. */
#include <stdarg.h>
#include <stdio.h>

extern int _format(char *dest, const char *fmt, va_list ap);

int vfprintf(FILE *f, const char *fmt, va_list ap)
{
    if (f == stdin) {
        f->_flags |= _F_ERR;
        return -1;
    }
    return _format(NULL, fmt, ap);
}
