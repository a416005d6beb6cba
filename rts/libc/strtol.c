/* strtol.c: the long value of the number at the start of s in the given
 * base (2-36, or 0: 0x or 0X starts a hexadecimal number, 0 an octal one,
 * anything else a decimal one).  Leading white space and a sign are
 * skipped; *endp (when endp is not null) gets the first character not
 * used, or s itself when there is no number.  A value out of range gives
 * LONG_MAX or LONG_MIN and sets errno to ERANGE.
 */
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

static int _strtol_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

long strtol(const char *s, char **endp, int base)
{
    const char *p = s;
    int negative = 0;
    int overflow = 0;
    int any = 0;
    int d;
    unsigned long acc = 0;
    unsigned long limit;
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
        && _strtol_digit(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        if (endp != NULL)
            *endp = (char *)s;
        return 0L;
    }

    limit = 2147483647UL;
    if (negative)
        limit = 2147483648UL;
    cutoff = limit / (unsigned long)base;
    cutlim = (int)(limit % (unsigned long)base);
    for (;;) {
        d = _strtol_digit(*p);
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
        if (negative)
            return LONG_MIN;
        return LONG_MAX;
    }
    if (negative)
        return (long)(0UL - acc);
    return (long)acc;
}
