/* strerror.c: the message of an error number: "no error" (0), "domain
   error" (EDOM), "range error" (ERANGE), "no such file" (ENOENT), "cannot
   seek" (ESPIPE), "invalid argument" (EINVAL), else "unknown error". */
#include <errno.h>
#include <string.h>

char *strerror(int errnum)
{
    switch (errnum) {
    case 0:
        return "no error";
    case EDOM:
        return "domain error";
    case ERANGE:
        return "range error";
    case ENOENT:
        return "no such file";
    case ESPIPE:
        return "cannot seek";
    case EINVAL:
        return "invalid argument";
    default:
        return "unknown error";
    }
}
