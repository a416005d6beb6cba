/* gets.c: reads a line of stdin into s, the new-line left out, and ends it
 * with a null.  Gives s, or a null pointer when the end of the input comes
 * before any character (s unchanged) or on a read error.  Nothing limits
 * the length: the caller's array must hold the longest line.
 */
#include <stdio.h>

char *gets(char *s)
{
    char *p = s;
    int c;

    for (;;) {
        c = fgetc(stdin);
        if (c == EOF) {
            if (ferror(stdin) || p == s)
                return NULL;
            break;
        }
        if (c == '\n')
            break;
        *p = (char)c;
        ++p;
    }
    *p = '\0';
    return s;
}
