/* rename.c: the simulator has no files: fails (-1) and sets errno to
   ENOENT. */
#include <errno.h>
#include <stdio.h>

int rename(const char *old, const char *new)
{
    (void)old;
    (void)new;
    errno = ENOENT;
    return -1;
}
