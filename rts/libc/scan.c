/* scan.c: the conversion engine of scanf, fscanf and sscanf.
 *
 * _scan(f, str, fmt, ap) reads the string str or, when str is a null
 * pointer, the stream f (through fgetc, giving the one character it looks
 * at beyond an item back with ungetc).  It returns the number of items
 * assigned, or EOF when the input ends (or fails) before the first
 * conversion.
 *
 * Directives: white space matches any amount of white space (none too);
 * another character matches itself; a conversion is % with an optional *
 * (read but do not assign), an optional width, an optional h, l or L and
 * one of d i o u x X p e f g E G s c [ n %.  All but [, c and n skip white
 * space first.  An item is the longest run of characters that is or begins
 * a valid item (within the width); when it is not itself valid (a lone
 * sign, "0x" without a hexadecimal digit, "1e+"), the conversion fails.
 *
 * Numbers: %d is read as strtol reads base 10, %i base 0, %o 8, %u 10,
 * %x and %p 16 (0x allowed), each stored as int (long with l; short is
 * int here).  A signed value beyond the type's range is stored as its
 * largest or smallest value and one beyond an unsigned type's range as its
 * largest value, with errno set to ERANGE; a minus sign before an unsigned
 * conversion negates in the type ("-1" stores UINT_MAX).  %e %f %g and
 * their upper-case forms store a float (double and long double are the
 * same single precision here) rounded as strtod rounds.  In a scan set %[
 * a - between two characters (not first, not last) names the range from
 * the one to the other.
 */
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>

extern void   _fp_start(void);
extern int    _fp_feed(int c);
extern int    _fp_accepting(void);
extern double _fp_value(void);

static FILE *sc_file;           /* the stream read, when sc_str is null */
static const char *sc_str;      /* the string read */
static int sc_count;            /* characters taken so far (%n) */

static int _sc_get(void)
{
    int c;

    if (sc_str != NULL) {
        c = *sc_str;
        if (c == '\0')
            return EOF;
        ++sc_str;
    } else {
        c = fgetc(sc_file);
        if (c == EOF)
            return EOF;
    }
    ++sc_count;
    return c;
}

static void _sc_unget(int c)
{
    if (c == EOF)
        return;
    --sc_count;
    if (sc_str != NULL)
        --sc_str;
    else
        ungetc(c, sc_file);
}

static int _sc_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/* The first character that is not white space (EOF at the end). */
static int _sc_skip(void)
{
    int c;

    do
        c = _sc_get();
    while (c != EOF && _sc_space(c));
    return c;
}

static int _sc_digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

/* Whether c is in the scan set set[0..n). */
static int _sc_inset(int c, const char *set, int n)
{
    int i = 0;

    while (i < n) {
        if (i + 2 < n && set[i + 1] == '-') {
            if (c >= set[i] && c <= set[i + 2])
                return 1;
            i += 3;
        } else {
            if (c == set[i])
                return 1;
            ++i;
        }
    }
    return 0;
}

int _scan(FILE *f, const char *str, const char *fmt, va_list ap)
{
    int assigned = 0;
    int converted = 0;
    int fc;
    int c;
    int suppress;
    int width;
    int size;
    int n;
    int base;
    int neg;
    int any;
    int ovf;
    int d;
    int invert;
    int setn;
    const char *set;
    char *p;
    unsigned long acc;
    unsigned long lim;
    double fv;

    sc_file = f;
    sc_str = str;
    sc_count = 0;
    for (;;) {
        fc = *fmt;
        if (fc == '\0')
            break;
        ++fmt;
        if (_sc_space(fc)) {
            while (_sc_space(*fmt))
                ++fmt;
            _sc_unget(_sc_skip());
            continue;
        }
        if (fc != '%') {
            c = _sc_get();
            if (c == EOF)
                goto input_failure;
            if (c != fc) {
                _sc_unget(c);
                break;
            }
            continue;
        }

        suppress = 0;
        if (*fmt == '*') {
            suppress = 1;
            ++fmt;
        }
        width = 0;
        while (*fmt >= '0' && *fmt <= '9') {
            if (width < 3000)
                width = width * 10 + (*fmt - '0');
            ++fmt;
        }
        size = 0;
        if (*fmt == 'h' || *fmt == 'l' || *fmt == 'L') {
            size = *fmt;
            ++fmt;
        }
        fc = *fmt;
        if (fc == '\0')
            break;
        ++fmt;

        if (fc == 'n') {
            if (!suppress) {
                if (size == 'l')
                    *va_arg(ap, long *) = (long)sc_count;
                else
                    *va_arg(ap, int *) = sc_count;
            }
            continue;
        }

        if (fc == 'c') {
            if (width == 0)
                width = 1;
            p = suppress ? NULL : va_arg(ap, char *);
            for (n = 0; n < width; ++n) {
                c = _sc_get();
                if (c == EOF)
                    goto input_failure;
                if (p != NULL) {
                    *p = (char)c;
                    ++p;
                }
            }
            converted = 1;
            if (!suppress)
                ++assigned;
            continue;
        }

        if (fc == '[') {
            invert = 0;
            if (*fmt == '^') {
                invert = 1;
                ++fmt;
            }
            set = fmt;
            if (*fmt == ']')
                ++fmt;
            while (*fmt != '\0' && *fmt != ']')
                ++fmt;
            setn = (int)(fmt - set);
            if (*fmt == ']')
                ++fmt;
            p = suppress ? NULL : va_arg(ap, char *);
            n = 0;
            for (;;) {
                c = _sc_get();
                if (c == EOF)
                    break;
                if (_sc_inset(c, set, setn) == invert) {
                    _sc_unget(c);
                    break;
                }
                if (p != NULL) {
                    *p = (char)c;
                    ++p;
                }
                ++n;
                if (width != 0 && n >= width)
                    break;
            }
            if (n == 0) {
                if (c == EOF)
                    goto input_failure;
                break;
            }
            if (p != NULL) {
                *p = '\0';
                ++assigned;
            }
            converted = 1;
            continue;
        }

        /* the rest skip white space */
        c = _sc_skip();
        if (c == EOF)
            goto input_failure;

        if (fc == '%') {
            if (c != '%') {
                _sc_unget(c);
                break;
            }
            continue;
        }

        if (fc == 's') {
            p = suppress ? NULL : va_arg(ap, char *);
            n = 0;
            for (;;) {
                if (p != NULL) {
                    *p = (char)c;
                    ++p;
                }
                ++n;
                if (width != 0 && n >= width)
                    break;
                c = _sc_get();
                if (c == EOF)
                    break;
                if (_sc_space(c)) {
                    _sc_unget(c);
                    break;
                }
            }
            if (p != NULL) {
                *p = '\0';
                ++assigned;
            }
            converted = 1;
            continue;
        }

        if (fc == 'e' || fc == 'f' || fc == 'g' || fc == 'E' || fc == 'G') {
            _fp_start();
            n = 0;
            for (;;) {
                if (c == EOF || !_fp_feed(c)) {
                    _sc_unget(c);
                    break;
                }
                ++n;
                if (width != 0 && n >= width)
                    break;
                c = _sc_get();
            }
            if (!_fp_accepting())
                break;
            fv = _fp_value();
            if (!suppress) {
                *va_arg(ap, double *) = fv;
                ++assigned;
            }
            converted = 1;
            continue;
        }

        if (fc == 'd' || fc == 'u')
            base = 10;
        else if (fc == 'i')
            base = 0;
        else if (fc == 'o')
            base = 8;
        else if (fc == 'x' || fc == 'X' || fc == 'p')
            base = 16;
        else
            break;                  /* no such conversion */

        /* an integer: sign, prefix, digits */
        n = 0;
        neg = 0;
        any = 0;
        ovf = 0;
        acc = 0;
        if (c == '+' || c == '-') {
            neg = c == '-';
            ++n;
            c = (width != 0 && n >= width) ? EOF : _sc_get();
        }
        if ((base == 0 || base == 16) && c == '0') {
            any = 1;
            ++n;
            c = (width != 0 && n >= width) ? EOF : _sc_get();
            if (c == 'x' || c == 'X') {
                base = 16;
                any = 0;
                ++n;
                c = (width != 0 && n >= width) ? EOF : _sc_get();
            } else if (base == 0) {
                base = 8;
            }
        }
        if (base == 0)
            base = 10;
        for (;;) {
            d = c == EOF ? 99 : _sc_digit(c);
            if (d >= base) {
                _sc_unget(c);
                break;
            }
            any = 1;
            if (acc > (ULONG_MAX - (unsigned long)d) / (unsigned long)base)
                ovf = 1;
            else
                acc = acc * (unsigned long)base + (unsigned long)d;
            ++n;
            if (width != 0 && n >= width)
                break;
            c = _sc_get();
        }
        if (!any)
            break;
        converted = 1;

        if (fc == 'd' || fc == 'i') {
            lim = size == 'l' ? (unsigned long)LONG_MAX : (unsigned long)INT_MAX;
            if (ovf || acc > lim + (unsigned long)neg) {
                errno = ERANGE;
                acc = lim + (unsigned long)neg;
            }
            if (neg)
                acc = 0UL - acc;
        } else {
            lim = size == 'l' ? ULONG_MAX : (unsigned long)UINT_MAX;
            if (ovf || acc > lim) {
                errno = ERANGE;
                acc = lim;
            } else if (neg) {
                acc = (0UL - acc) & lim;
            }
        }
        if (suppress)
            continue;
        if (fc == 'p')
            *va_arg(ap, void **) = (void *)(unsigned)acc;
        else if (size == 'l')
            *va_arg(ap, long *) = (long)acc;
        else
            *va_arg(ap, int *) = (int)acc;
        ++assigned;
    }
    return assigned;

input_failure:
    return converted ? assigned : EOF;
}
