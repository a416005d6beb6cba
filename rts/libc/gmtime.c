/* gmtime.c: the broken-down UTC time of *timer (seconds since
 * 1970-01-01 00:00:00), in an object that gmtime and localtime share and
 * every call of theirs overwrites (no other function of the library does).
 * tm_isdst is 0.  _tm_conv(t, tp), which mktime uses too, fills *tp.
 */
#include <time.h>

static struct tm _tm_value;

static int _gm_leap(long y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

void _tm_conv(long t, struct tm *tp)
{
    static const int mdays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    long days = t / 86400L;
    long secs = t % 86400L;
    long y = 1970;
    int len;
    int m;

    if (secs < 0) {
        secs += 86400L;
        --days;
    }
    tp->tm_hour = (int)(secs / 3600);
    tp->tm_min = (int)(secs / 60 % 60);
    tp->tm_sec = (int)(secs % 60);
    tp->tm_wday = (int)((days % 7 + 11) % 7);     /* 1970-01-01: Thursday */
    while (days < 0) {
        --y;
        days += 365 + _gm_leap(y);
    }
    for (;;) {
        len = 365 + _gm_leap(y);
        if (days < len)
            break;
        days -= len;
        ++y;
    }
    tp->tm_year = (int)(y - 1900);
    tp->tm_yday = (int)days;
    for (m = 0; m < 11; ++m) {
        len = mdays[m] + (m == 1 && _gm_leap(y));
        if (days < len)
            break;
        days -= len;
    }
    tp->tm_mon = m;
    tp->tm_mday = (int)days + 1;
    tp->tm_isdst = 0;
}

struct tm *gmtime(const time_t *timer)
{
    _tm_conv(*timer, &_tm_value);
    return &_tm_value;
}
