/* strtoul.c: the unsigned long value of the number at the start of s, read
 * as strtol reads it (white space, an optional sign, the digits of the
 * base, 0x or 0X before a hexadecimal number); a minus sign negates the
 * value in unsigned long arithmetic ("-1" gives ULONG_MAX).  A number whose
 * digits exceed ULONG_MAX gives ULONG_MAX and sets errno to ERANGE, with
 * a minus sign as well.  *endp (when endp is not null) gets the first
 * character not used, or s itself when there is no number.
 */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

static int _strtoul_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

unsigned long strtoul(const char *s, char **endp, int base)
{
    const char *p = s;
    int negative = 0;
    int overflow = 0;
    int any = 0;
    int d;
    unsigned long acc = 0;
    unsigned long cutoff;
    int cutlim;

    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '-') {
        negative = 1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')
        && _strtoul_digit(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        if (endp != NULL)
            *endp = (char *)s;
        return 0UL;
    }

    cutoff = ULONG_MAX / (unsigned long)base;
    cutlim = (int)(ULONG_MAX % (unsigned long)base);
    for (;;) {
        d = _strtoul_digit(*p);
        if (d >= base)
            break;
        any = 1;
        if (overflow || acc > cutoff || (acc == cutoff && d > cutlim))
            overflow = 1;
        else
            acc = acc * (unsigned long)base + (unsigned long)d;
        ++p;
    }
    if (endp != NULL)
        *endp = (char *)(any ? p : s);
    if (overflow) {
        errno = ERANGE;
        return ULONG_MAX;
    }
    if (negative)
        return 0UL - acc;
    return acc;
}
