/* ctime.c: asctime(localtime(timer)). */
#include <time.h>

char *ctime(const time_t *timer)
{
    /* The result lies in asctime's shared array; copy it to keep it. */
    return asctime(localtime(timer));
}
