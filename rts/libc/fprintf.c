/* fprintf.c: stdout and stderr both write to the host's standard output
   (port 0); writing to stdin sets its error indicator and gives -1. */
#include <stdarg.h>
#include <stdio.h>

extern int _format(char *dest, const char *fmt, va_list ap);

int fprintf(FILE *f, const char *fmt, ...)
{
    va_list ap;
    int n;

    if (f == stdin) {
        f->_flags |= _F_ERR;
        return -1;
    }
    va_start(ap, fmt);
    n = _format(NULL, fmt, ap);
    va_end(ap);
    return n;
}
