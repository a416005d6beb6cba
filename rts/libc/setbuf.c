/* setbuf.c: the standard streams are unbuffered whatever is asked, so
   buf is not used. */
#include <stdio.h>

void setbuf(FILE *stream, char *buf)
{
    (void)stream;
    (void)buf;
}
