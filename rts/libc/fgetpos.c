/* fgetpos.c: the standard streams have no file position: fails (-1), sets
   errno to ESPIPE and leaves *pos alone. */
#include <errno.h>
#include <stdio.h>

int fgetpos(FILE *stream, fpos_t *pos)
{
    (void)stream;
    (void)pos;
    errno = ESPIPE;
    return -1;
}
