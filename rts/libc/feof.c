/* feof.c: nonzero when the end-of-file indicator of stream is set. */
#include <stdio.h>

int feof(FILE *stream)
{
    return (stream->_flags & _F_EOF) != 0;
}
