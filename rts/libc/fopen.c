/* fopen.c: the simulator has no files, so no file can be opened: gives a
   null pointer and sets errno to ENOENT. */
#include <errno.h>
#include <stdio.h>

FILE *fopen(const char *filename, const char *mode)
{
    (void)filename;
    (void)mode;
    errno = ENOENT;
    return NULL;
}
