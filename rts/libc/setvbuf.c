/* setvbuf.c: the standard streams stay unbuffered (each character reaches
   the host as it is written, which no program can tell from buffering), so
   buf is not used: gives 0 for the modes _IOFBF, _IOLBF and _IONBF and
   nonzero for any other mode. */
#include <stdio.h>

int setvbuf(FILE *stream, char *buf, int mode, size_t size)
{
    (void)stream;
    (void)buf;
    (void)size;
    if (mode != _IOFBF && mode != _IOLBF && mode != _IONBF)
        return -1;
    return 0;
}
