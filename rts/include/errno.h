/* errno.h: the error number set by library functions. */
#ifndef _ERRNO_H
#define _ERRNO_H

extern int errno;

#define EDOM    1
#define ERANGE  2

#endif
