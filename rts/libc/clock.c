/* clock.c: the simulator has no clock: gives (clock_t)-1. */
#include <time.h>

clock_t clock(void)
{
    return (clock_t)-1;
}
