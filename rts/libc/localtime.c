/* localtime.c: local time is UTC here: gmtime(timer). */
#include <time.h>

struct tm *localtime(const time_t *timer)
{
    return gmtime(timer);
}
