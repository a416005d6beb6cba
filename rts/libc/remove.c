/* remove.c: the simulator has no files: fails (-1) and sets errno to
   ENOENT. */
#include <errno.h>
#include <stdio.h>

int remove(const char *filename)
{
    (void)filename;
    errno = ENOENT;
    return -1;
}
