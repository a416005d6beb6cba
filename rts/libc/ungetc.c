/* ungetc.c: pushes c (converted to unsigned char) back onto stdin, where
 * the next read finds it, and clears the end-of-file indicator.  One
 * character can be pushed back: a second push before a read fails, as
 * does pushing EOF or pushing onto stdout or stderr (EOF is returned).
 */
#include <stdio.h>

int ungetc(int c, FILE *stream)
{
    if (c == EOF || stream != stdin || (stream->_flags & _F_BACK))
        return EOF;
    stream->_back = (unsigned char)c;
    stream->_flags = (stream->_flags | _F_BACK) & ~_F_EOF;
    return (unsigned char)c;
}
