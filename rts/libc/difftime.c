/* difftime.c: time1 - time0 in seconds, as a double (IEEE single here:
   exact up to 2^24 seconds, rounded beyond). */
#include <time.h>

double difftime(time_t time1, time_t time0)
{
    long d = time1 - time0;

    /* the difference of two longs of opposite signs may not fit a long */
    if ((time1 < 0) != (time0 < 0) && (d < 0) != (time1 < 0))
        return (double)time1 - (double)time0;
    return (double)d;
}
