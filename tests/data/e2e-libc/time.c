/* time.h: time and clock give -1 (no clock), difftime, gmtime of a table
   of times (the epoch, both ends of time_t, leap days, month and year
   ends), mktime normalising fields out of range across month and year
   ends and refusing times beyond time_t, round trips gmtime -> mktime over
   steps through 1999-2001, strftime of every conversion, asctime, ctime and
   localtime (UTC).  The calendar fields were checked against the host's
   gmtime and timegm in UTC. */
#include <stdio.h>
#include <string.h>
#include <time.h>

static void show(const struct tm *t)
{
    printf("%04d-%02d-%02d %02d:%02d:%02d %d %d %d", t->tm_year + 1900, t->tm_mon + 1,
           t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, t->tm_wday, t->tm_yday,
           t->tm_isdst);
}

static const long times[9] = {
    0L, -1L, 951782400L, 2147483647L, -2147483647L - 1L, 1703980799L, 1709647629L,
    68255999L, 1234567890L
};

/* year-1900, mon, mday, hour, min, sec */
static const int fields[12][6] = {
    { 99, 11, 31, 23, 59, 60 },         /* a leap second into 2000 */
    { 100, 2, 0, 12, 0, 0 },            /* day 0 of March 2000: Feb 29 */
    { 103, 12, 1, 0, 0, 0 },            /* month 12 of 2003: Jan 2004 */
    { 100, -1, 1, 0, 0, 0 },            /* month -1 of 2000: Dec 1999 */
    { 104, 0, 366, 6, 30, 0 },          /* day 366 of leap 2004 */
    { 70, 0, 1, -1, 0, 0 },             /* an hour before the epoch */
    { 101, 3, 31, 0, 0, 0 },            /* April 31 */
    { 96, 1, 29, 0, 1440, -1 },         /* minutes and seconds carry */
    { 138, 0, 19, 3, 14, 7 },           /* the last time_t */
    { 138, 0, 19, 3, 14, 8 },           /* one second beyond */
    { 1, 11, 13, 20, 45, 52 },          /* the first time_t */
    { 1, 11, 13, 20, 45, 51 }           /* one second before it */
};

int main(void)
{
    struct tm tm;
    struct tm *p;
    time_t t;
    time_t u;
    char buf[120];
    int i;
    int bad;
    size_t n;

    t = 5;
    printf("time %ld %ld clock %ld\n", time(NULL), (time(&t), t), clock());
    printf("difftime %g %g %.0f\n", difftime(10L, 4L), difftime(-4L, 10L),
           difftime(2147483647L, -2147483647L - 1L));

    for (i = 0; i < 9; ++i) {
        t = times[i];
        printf("%ld ", t);
        show(gmtime(&t));
        printf("\n");
    }

    for (i = 0; i < 12; ++i) {
        memset(&tm, 0, sizeof tm);
        tm.tm_year = fields[i][0];
        tm.tm_mon = fields[i][1];
        tm.tm_mday = fields[i][2];
        tm.tm_hour = fields[i][3];
        tm.tm_min = fields[i][4];
        tm.tm_sec = fields[i][5];
        tm.tm_wday = 99;
        tm.tm_yday = 999;
        tm.tm_isdst = 1;
        t = mktime(&tm);
        printf("mktime %ld ", t);
        show(&tm);
        printf("\n");
    }

    bad = 0;
    for (t = 946684800L - 40L * 86400L; t < 978307200L + 40L * 86400L; t += 262801L) {
        tm = *gmtime(&t);
        u = mktime(&tm);
        if (u != t)
            ++bad;
    }
    printf("round trips: %d wrong\n", bad);

    memset(&tm, 0, sizeof tm);
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    tm.tm_wday = 2;
    tm.tm_yday = 64;
    n = strftime(buf, sizeof buf,
                 "%a|%A|%b|%B|%c|%d|%H|%I|%j|%m|%M|%p|%S|%U|%w|%W|%x|%X|%y|%Y|%Z|%%|%Q", &tm);
    printf("%u %s\n", n, buf);
    printf("%s", asctime(&tm));
    tm.tm_hour = 0;
    tm.tm_yday = 0;
    tm.tm_wday = 0;
    tm.tm_year = 100;
    strftime(buf, sizeof buf, "%I %p %U %W %y %j", &tm);
    printf("%s|", buf);
    tm.tm_hour = 12;
    tm.tm_wday = 1;
    strftime(buf, sizeof buf, "%I %p %U %W", &tm);
    printf("%s|", buf);
    tm.tm_year = 105;
    strftime(buf, sizeof buf, "%y", &tm);
    printf("%s\n", buf);
    tm.tm_year = 124;
    n = strftime(buf, 5, "%Y-%m", &tm);
    printf("%u", n);
    n = strftime(buf, 8, "%Y-%m", &tm);
    printf(" %u [%s]", n, buf);
    n = strftime(buf, 7, "%Y-%m", &tm);
    printf(" %u", n);
    n = strftime(buf, 1, "", &tm);
    printf(" %u\n", n);

    t = 0;
    printf("%s", ctime(&t));
    t = 1234567890L;
    p = localtime(&t);
    show(p);
    printf(" %d\n", p == gmtime(&t));
    return 0;
}
