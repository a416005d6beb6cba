/* strftime.c: writes the text of format into s, each conversion replaced
 * by part of the time in *timeptr, in the C locale:
 *   %a Sun   %A Sunday   %b Jan   %B January   %c Sun Jan  2 03:04:05 1994
 *   %d 01-31   %H 00-23   %I 01-12   %j 001-366   %m 01-12   %M 00-59
 *   %p AM or PM   %S 00-61   %U week of the year (first Sunday starts week
 *   1) 00-53   %w 0-6 (Sunday 0)   %W week of the year (first Monday
 *   starts week 1) 00-53   %x 01/02/94   %X 03:04:05   %y 00-99   %Y 1994
 *   %Z UTC (local time is UTC)   %% %
 * A % before any other character is written as it is.  Gives the number
 * of chars written, the null left out, when they and the null fit in
 * maxsize chars; otherwise 0 (the contents of s are then unspecified).
 */
#include <time.h>

static char *st_p;              /* where the next char goes */
static size_t st_left;          /* room left, the null included */
static int st_full;             /* something did not fit */

static const char *st_days[7] = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"
};
static const char *st_months[12] = {
    "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December"
};

static void _st_put(int c)
{
    if (st_left <= 1) {
        st_full = 1;
        return;
    }
    *st_p = (char)c;
    ++st_p;
    --st_left;
}

/* The first n chars of text (all of it for n < 0). */
static void _st_text(const char *text, int n)
{
    while (*text != '\0' && n != 0) {
        _st_put(*text);
        ++text;
        --n;
    }
}

/* v in decimal with at least n digits (leading zeros); v may be
   negative. */
static void _st_num(long v, int n, int pad)
{
    char d[12];
    int k = 0;
    unsigned long u;

    if (v < 0) {
        _st_put('-');
        u = 0UL - (unsigned long)v;
    } else {
        u = (unsigned long)v;
    }
    do {
        d[k] = (char)('0' + (int)(u % 10));
        ++k;
        u /= 10;
    } while (u != 0);
    while (n > k) {
        _st_put(pad);
        --n;
    }
    while (k > 0) {
        --k;
        _st_put(d[k]);
    }
}

static const char *_st_day(int w)
{
    if (w < 0 || w > 6)
        return "?";
    return st_days[w];
}

static const char *_st_month(int m)
{
    if (m < 0 || m > 11)
        return "?";
    return st_months[m];
}

static void _st_conv(int c, const struct tm *t)
{
    int h;

    switch (c) {
    case 'a':
        _st_text(_st_day(t->tm_wday), 3);
        break;
    case 'A':
        _st_text(_st_day(t->tm_wday), -1);
        break;
    case 'b':
        _st_text(_st_month(t->tm_mon), 3);
        break;
    case 'B':
        _st_text(_st_month(t->tm_mon), -1);
        break;
    case 'c':
        _st_conv('a', t);
        _st_put(' ');
        _st_conv('b', t);
        _st_put(' ');
        _st_num(t->tm_mday, 2, ' ');
        _st_put(' ');
        _st_conv('X', t);
        _st_put(' ');
        _st_conv('Y', t);
        break;
    case 'd':
        _st_num(t->tm_mday, 2, '0');
        break;
    case 'H':
        _st_num(t->tm_hour, 2, '0');
        break;
    case 'I':
        h = t->tm_hour % 12;
        _st_num(h == 0 ? 12 : h, 2, '0');
        break;
    case 'j':
        _st_num(t->tm_yday + 1L, 3, '0');
        break;
    case 'm':
        _st_num(t->tm_mon + 1L, 2, '0');
        break;
    case 'M':
        _st_num(t->tm_min, 2, '0');
        break;
    case 'p':
        _st_text(t->tm_hour < 12 ? "AM" : "PM", -1);
        break;
    case 'S':
        _st_num(t->tm_sec, 2, '0');
        break;
    case 'U':
        _st_num((t->tm_yday + 7L - t->tm_wday) / 7, 2, '0');
        break;
    case 'w':
        _st_num(t->tm_wday, 1, '0');
        break;
    case 'W':
        _st_num((t->tm_yday + 7L - (t->tm_wday + 6) % 7) / 7, 2, '0');
        break;
    case 'x':
        _st_conv('m', t);
        _st_put('/');
        _st_conv('d', t);
        _st_put('/');
        _st_conv('y', t);
        break;
    case 'X':
        _st_conv('H', t);
        _st_put(':');
        _st_conv('M', t);
        _st_put(':');
        _st_conv('S', t);
        break;
    case 'y':
        h = (int)((1900L + t->tm_year) % 100);
        _st_num(h < 0 ? h + 100 : h, 2, '0');
        break;
    case 'Y':
        _st_num(1900L + t->tm_year, 1, '0');
        break;
    case 'Z':
        _st_text("UTC", -1);
        break;
    case '%':
        _st_put('%');
        break;
    default:
        _st_put('%');
        _st_put(c);
        break;
    }
}

size_t strftime(char *s, size_t maxsize, const char *format, const struct tm *timeptr)
{
    st_p = s;
    st_left = maxsize;
    st_full = 0;
    while (*format != '\0') {
        if (*format == '%' && format[1] != '\0') {
            _st_conv(format[1], timeptr);
            format += 2;
        } else {
            _st_put(*format);
            ++format;
        }
    }
    if (st_full || maxsize == 0)
        return 0;
    *st_p = '\0';
    return (size_t)(st_p - s);
}
