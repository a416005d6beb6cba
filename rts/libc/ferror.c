/* ferror.c: nonzero when the error indicator of stream is set. */
#include <stdio.h>

int ferror(FILE *stream)
{
    return (stream->_flags & _F_ERR) != 0;
}
