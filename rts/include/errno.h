/* errno.h: the error number set by library functions. */
#ifndef _ERRNO_H
#define _ERRNO_H

extern int errno;

#define EDOM    1
#define ERANGE  2
#define ENOENT  3       /* no such file: the simulator has no files */
#define ESPIPE  4       /* the stream cannot be positioned */
#define EINVAL  5       /* an argument out of its range */

#endif
