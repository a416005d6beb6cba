/* freopen.c: the simulator has no files, so none can be opened in place of
   a stream: gives a null pointer, sets errno to ENOENT and leaves stream as
   it was. */
#include <errno.h>
#include <stdio.h>

FILE *freopen(const char *filename, const char *mode, FILE *stream)
{
    (void)filename;
    (void)mode;
    (void)stream;
    errno = ENOENT;
    return NULL;
}
