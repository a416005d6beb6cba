/* labs.c: the absolute value of a long (LONG_MIN stays LONG_MIN). */
#include <stdlib.h>

long labs(long j)
{
    if (j < 0L)
        return -j;
    return j;
}
