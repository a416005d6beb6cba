/* fputs.c: writes the string s, without its null and without a new-line,
 * to stream; gives 0, or EOF when the stream cannot be written (stdin).
 */
#include <stdio.h>

int fputs(const char *s, FILE *stream)
{
    while (*s != '\0') {
        if (fputc(*s, stream) == EOF)
            return EOF;
        ++s;
    }
    return 0;
}
