/* clearerr.c: clears the end-of-file and error indicators of stream. */
#include <stdio.h>

void clearerr(FILE *stream)
{
    stream->_flags &= ~(_F_EOF | _F_ERR);
}
