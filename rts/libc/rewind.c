/* rewind.c: (void)fseek(stream, 0L, SEEK_SET), which fails on the
   standard streams (errno ESPIPE), then clears the error indicator. */
#include <stdio.h>

void rewind(FILE *stream)
{
    (void)fseek(stream, 0L, SEEK_SET);
    stream->_flags &= ~_F_ERR;
}
