/* time.c: the simulator has no clock: gives (time_t)-1, also stored in
   *timer when timer is not a null pointer. */
#include <time.h>

time_t time(time_t *timer)
{
    if (timer != NULL)
        *timer = (time_t)-1;
    return (time_t)-1;
}
