/* getc.c: getc(stream) is fgetc(stream). */
#include <stdio.h>

int getc(FILE *stream)
{
    return fgetc(stream);
}
