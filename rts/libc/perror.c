/* perror.c: writes to stderr s, a colon and a space (when s is neither a
 * null pointer nor empty), then the message of strerror(errno) and a
 * new-line.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

void perror(const char *s)
{
    char *m = strerror(errno);

    if (s != NULL && *s != '\0') {
        fputs(s, stderr);
        fputs(": ", stderr);
    }
    fputs(m, stderr);
    fputc('\n', stderr);
}
