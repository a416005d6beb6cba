/* ftell.c: the standard streams have no file position: gives -1L and sets
   errno to ESPIPE. */
#include <errno.h>
#include <stdio.h>

long ftell(FILE *stream)
{
    (void)stream;
    errno = ESPIPE;
    return -1L;
}
