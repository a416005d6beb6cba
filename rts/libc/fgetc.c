/* fgetc.c: the next character of stdin as an unsigned char converted to
 * int (a byte 0-255 from the host), or EOF.  The character ungetc pushed
 * back comes first.  At the end of the input the end-of-file indicator is
 * set, and it stays set (every later read gives EOF without asking the
 * host) until clearerr or a successful ungetc clears it.  Reading
 * stdout or stderr sets their error indicator and gives EOF.
 */
#include <stdio.h>

extern int _inchar(void);

int fgetc(FILE *stream)
{
    int c;

    if (stream != stdin) {
        stream->_flags |= _F_ERR;
        return EOF;
    }
    if (stream->_flags & _F_BACK) {
        stream->_flags &= ~_F_BACK;
        return stream->_back;
    }
    if (stream->_flags & _F_EOF)
        return EOF;
    c = _inchar();
    if (c == EOF)
        stream->_flags |= _F_EOF;
    return c;
}
