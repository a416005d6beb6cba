/* putc.c: putc(c, stream) is fputc(c, stream). */
#include <stdio.h>

int putc(int c, FILE *stream)
{
    return fputc(c, stream);
}
