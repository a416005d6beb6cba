/* tmpfile.c: the simulator has no files: gives a null pointer and sets
   errno to ENOENT. */
#include <errno.h>
#include <stdio.h>

FILE *tmpfile(void)
{
    errno = ENOENT;
    return NULL;
}
