/* errno.c: the error number of the library functions. */
#include <errno.h>

int errno;
