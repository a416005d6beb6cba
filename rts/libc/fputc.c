/* fputc.c: writes c to stdout or stderr (both the host's standard output:
 * the low 8 bits of c go out as one byte) and returns that byte.  Writing
 * to stdin sets its error indicator and gives EOF.
 */
#include <stdio.h>

int fputc(int c, FILE *stream)
{
    if (stream == stdin) {
        stream->_flags |= _F_ERR;
        return EOF;
    }
    return putchar(c);
}
