/* fclose.c: the standard streams have nothing buffered to deliver and stay
   usable: gives 0 for them and EOF for any other pointer (no file can have
   been opened). */
#include <stdio.h>

int fclose(FILE *stream)
{
    if (stream == stdin || stream == stdout || stream == stderr)
        return 0;
    return EOF;
}
