/* fseek.c: the standard streams cannot be positioned: fails (-1), sets
   errno to ESPIPE and leaves the stream as it was. */
#include <errno.h>
#include <stdio.h>

int fseek(FILE *stream, long offset, int whence)
{
    (void)stream;
    (void)offset;
    (void)whence;
    errno = ESPIPE;
    return -1;
}
