/* time.h: date and time.  The simulator has no clock: time and clock give
   -1.  A time_t counts the seconds since 1970-01-01 00:00:00 UTC (signed
   32 bits: 1901-12-13 20:45:52 to 2038-01-19 03:14:07); local time is UTC
   and there is no daylight saving time. */
#ifndef _TIME_H
#define _TIME_H

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned size_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

#define CLOCKS_PER_SEC 1000

typedef long clock_t;
typedef long time_t;

struct tm {
    int tm_sec;                 /* seconds after the minute, 0-61 */
    int tm_min;                 /* minutes after the hour, 0-59 */
    int tm_hour;                /* hours since midnight, 0-23 */
    int tm_mday;                /* day of the month, 1-31 */
    int tm_mon;                 /* months since January, 0-11 */
    int tm_year;                /* years since 1900 */
    int tm_wday;                /* days since Sunday, 0-6 */
    int tm_yday;                /* days since January 1, 0-365 */
    int tm_isdst;               /* daylight saving time flag */
};

extern clock_t    clock(void);
extern double     difftime(time_t time1, time_t time0);
extern time_t     mktime(struct tm *timeptr);
extern time_t     time(time_t *timer);
extern char      *asctime(const struct tm *timeptr);
extern char      *ctime(const time_t *timer);
extern struct tm *gmtime(const time_t *timer);
extern struct tm *localtime(const time_t *timer);
extern size_t     strftime(char *s, size_t maxsize, const char *format,
                           const struct tm *timeptr);

#endif
