/* fsetpos.c: the standard streams cannot be positioned: fails (-1) and
   sets errno to ESPIPE. */
#include <errno.h>
#include <stdio.h>

int fsetpos(FILE *stream, const fpos_t *pos)
{
    (void)stream;
    (void)pos;
    errno = ESPIPE;
    return -1;
}
