/* mktime.c: the time_t of the local (UTC) time in *timeptr, whose fields
 * may lie outside their ranges (61 seconds, month 12, day 0, ...: they
 * carry into the next larger field, or borrow from it); tm_wday and tm_yday
 * are ignored, tm_isdst too (there is no daylight saving time).  On success
 * the fields are set to the normalised date with tm_wday and tm_yday, and
 * tm_isdst 0.  A time outside the range of time_t gives (time_t)-1 and
 * leaves *timeptr alone.
 */
#include <time.h>

extern void _tm_conv(long t, struct tm *tp);

/* floor(a / b) for b > 0 */
static long _mk_fdiv(long a, long b)
{
    long q = a / b;

    if (a % b < 0)
        --q;
    return q;
}

/* Days from 1970-01-01 to January 1 of year y. */
static long _mk_year_days(long y)
{
    long z = y - 1;

    return 365L * (y - 1970) + (_mk_fdiv(z, 4) - _mk_fdiv(z, 100) + _mk_fdiv(z, 400))
           - (492L - 19L + 4L);
}

time_t mktime(struct tm *timeptr)
{
    static const int before[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
    long y;
    long mon;
    long days;
    long rest;
    unsigned long u;
    time_t t;

    mon = timeptr->tm_mon;
    y = 1900L + timeptr->tm_year + _mk_fdiv(mon, 12);
    mon -= 12 * _mk_fdiv(mon, 12);
    if (y < 1800 || y > 2200)
        return (time_t)-1;
    days = _mk_year_days(y) + before[mon] + (timeptr->tm_mday - 1L);
    if (mon >= 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        ++days;
    rest = timeptr->tm_hour * 3600L + timeptr->tm_min * 60L + timeptr->tm_sec;
    days += _mk_fdiv(rest, 86400L);
    rest -= 86400L * _mk_fdiv(rest, 86400L);
    /* the range of time_t: -24856 days + 74752 s to 24855 days + 11647 s */
    if (days > 24855L || (days == 24855L && rest > 11647L))
        return (time_t)-1;
    if (days < -24856L || (days == -24856L && rest < 74752L))
        return (time_t)-1;
    u = (unsigned long)days * 86400UL + (unsigned long)rest;
    t = (time_t)u;
    _tm_conv(t, timeptr);
    return t;
}
