/* fgets.c: reads at most n-1 characters of stream into s, up to and
 * including a new-line, and ends them with a null.  Gives s, or a null
 * pointer when the end of the input comes before any character (s is then
 * unchanged) or on a read error.
 */
#include <stdio.h>

char *fgets(char *s, int n, FILE *stream)
{
    char *p = s;
    int c;

    if (n <= 0)
        return NULL;
    while (n > 1) {
        c = fgetc(stream);
        if (c == EOF) {
            if (ferror(stream) || p == s)
                return NULL;
            break;
        }
        *p = (char)c;
        ++p;
        --n;
        if (c == '\n')
            break;
    }
    *p = '\0';
    return s;
}
