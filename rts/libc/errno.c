/* errno.c: the error number of the library functions. */
int errno;
