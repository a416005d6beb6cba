/* asctime.c: the time in *timeptr as text of the form
 * "Sun Sep 16 01:03:52 1973\n" (as sprintf's "%.3s %.3s%3d %.2d:%.2d:%.2d
 * %d\n" writes it), in an array that asctime and ctime share and every
 * call overwrites.  A day of the week or month outside its range is named
 * "???".
 */
#include <stdio.h>
#include <time.h>

static char _asc_text[40];

char *asctime(const struct tm *timeptr)
{
    static const char wday_name[7][4] = {
        "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"
    };
    static const char mon_name[12][4] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun",
        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
    };
    int w = timeptr->tm_wday;
    int m = timeptr->tm_mon;

    sprintf(_asc_text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
            w >= 0 && w < 7 ? wday_name[w] : (const char *)"???",
            m >= 0 && m < 12 ? mon_name[m] : (const char *)"???",
            timeptr->tm_mday, timeptr->tm_hour, timeptr->tm_min,
            timeptr->tm_sec, 1900 + timeptr->tm_year);
    return _asc_text;
}
