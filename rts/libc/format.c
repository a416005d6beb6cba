/* format.c: the conversion engine of printf, fprintf, sprintf, vprintf
 * and vsprintf.
 *
 * _format(dest, fmt, ap) writes the converted text to the string dest (and
 * ends it with a null) or, when dest is a null pointer, to port 0 through
 * putchar; it returns the number of characters written, the null left out.
 *
 * Conversions: d i u o x X c s p n % with the flags - + space # 0, a width
 * and a precision (either may be *), the length letters h and l (L is
 * accepted before a floating conversion), and f e E g G.  All arithmetic is
 * done on 16-bit words: a long argument is taken as its two words, and a
 * float (double is the same IEEE single here) is taken apart into its sign,
 * exponent and mantissa and expanded exactly into decimal digits, so every
 * printed digit is exact and the last one is rounded to nearest, a tie to
 * the even digit.  An infinity prints as inf, a NaN as nan (INF, NAN for
 * E and G).  %p prints 0x and four hexadecimal digits.
 *
 * The library's helper functions have names of their own (a leading
 * underscore, reserved for the implementation), so that they can never
 * meet a program's functions of the same name at the link.
 */
#include <stdarg.h>
#include <stdio.h>

#define F_LEFT  1
#define F_PLUS  2
#define F_SPACE 4
#define F_ALT   8
#define F_ZERO  16

static char *out_dest;          /* the string written, or null for port 0 */
static int out_count;           /* characters written so far */
static int f_flags;             /* flags of the conversion in hand */
static int f_width;             /* its field width (0: none) */

static void _fmt_emit(int c)
{
    if (out_dest != NULL) {
        *out_dest = (char)c;
        ++out_dest;
    } else {
        putchar(c);
    }
    ++out_count;
}

static void _fmt_emit_rep(int c, int n)
{
    while (n > 0) {
        _fmt_emit(c);
        --n;
    }
}

static void _fmt_emit_text(const char *s, int n)
{
    while (n > 0) {
        _fmt_emit(*s);
        ++s;
        --n;
    }
}

/* The padding and prefix before a field of plen prefix characters and blen
   body characters: blanks on the left unless the field is left-justified or
   padded with zeros, then the prefix (sign, 0x), then the zeros. */
static void _fmt_pad_head(const char *prefix, int plen, int blen, int zero_ok)
{
    int n = f_width - plen - blen;
    int zeros = 0;

    if (zero_ok && (f_flags & F_ZERO) != 0 && (f_flags & F_LEFT) == 0)
        zeros = 1;

    if (!(f_flags & F_LEFT) && !zeros)
        _fmt_emit_rep(' ', n);
    _fmt_emit_text(prefix, plen);
    if (zeros)
        _fmt_emit_rep('0', n);
}

static void _fmt_pad_tail(int plen, int blen)
{
    if (f_flags & F_LEFT)
        _fmt_emit_rep(' ', f_width - plen - blen);
}

/* The sign prefix of a signed conversion. */
static int _fmt_sign_prefix(char *prefix, int negative)
{
    if (negative) {
        prefix[0] = '-';
        return 1;
    }
    if (f_flags & F_PLUS) {
        prefix[0] = '+';
        return 1;
    }
    if (f_flags & F_SPACE) {
        prefix[0] = ' ';
        return 1;
    }
    return 0;
}

static const char lower_digits[] = "0123456789abcdef";
static const char upper_digits[] = "0123456789ABCDEF";

/* Integer conversions.  The value is the 32-bit number hi:lo (hi is 0 for
   the 16-bit forms); base 8, 10 or 16. */
static void _fmt_put_integer(unsigned hi, unsigned lo, int negative, int conv, int prec)
{
    char digits[12];
    char prefix[2];
    int nd = 0;
    int plen = 0;
    int zeros;
    int blen;
    unsigned base;
    unsigned r;
    unsigned x;
    unsigned q1;
    const char *set = conv == 'X' ? upper_digits : lower_digits;
    int nonzero = hi != 0 || lo != 0;

    base = 10;
    if (conv == 'o')
        base = 8;
    else if (conv == 'x' || conv == 'X' || conv == 'p')
        base = 16;

    /* Digits, least significant first: hi:lo divided by the base in 16-bit
       steps (hi, then the two bytes of lo). */
    while (hi != 0 || lo != 0) {
        r = hi % base;
        hi = hi / base;
        x = (r << 8) | (lo >> 8);
        q1 = x / base;
        r = x % base;
        x = (r << 8) | (lo & 0xFF);
        lo = (q1 << 8) | (x / base);
        r = x % base;
        digits[nd] = set[r];
        ++nd;
    }

    if (conv == 'd' || conv == 'i')
        plen = _fmt_sign_prefix(prefix, negative);
    else if (conv == 'p' || ((f_flags & F_ALT) && base == 16 && nonzero)) {
        prefix[0] = '0';
        prefix[1] = conv == 'X' ? 'X' : 'x';
        plen = 2;
    }
    if (prec < 0)
        prec = 1;
    else
        f_flags &= ~F_ZERO;
    if ((f_flags & F_ALT) && base == 8 && prec <= nd)
        prec = nd + 1;
    zeros = prec > nd ? prec - nd : 0;
    blen = zeros + nd;
    _fmt_pad_head(prefix, plen, blen, 1);
    _fmt_emit_rep('0', zeros);
    while (nd > 0) {
        --nd;
        _fmt_emit(digits[nd]);
    }
    _fmt_pad_tail(plen, blen);
}

/* Exact decimal expansion of a float.  dg[d_first..d_last) are the digits
   (values 0-9), the first d_point - d_first of them before the decimal
   point; there is always at least one digit before the point. */
#define NDIG  224
#define POINT 64

static char dg[NDIG];
static int d_first;
static int d_point;
static int d_last;

static void _fmt_dec_double(void)
{
    int i = d_last;
    int carry = 0;
    int v;

    while (i > d_first) {
        --i;
        v = dg[i] + dg[i] + carry;
        carry = 0;
        if (v >= 10) {
            v -= 10;
            carry = 1;
        }
        dg[i] = (char)v;
    }
    if (carry) {
        --d_first;
        dg[d_first] = 1;
    }
}

static void _fmt_dec_half(void)
{
    int i = d_first;
    int carry = 0;
    int v;

    while (i < d_last) {
        v = carry * 10 + dg[i];
        dg[i] = (char)(v >> 1);
        carry = v & 1;
        ++i;
    }
    if (carry) {
        dg[d_last] = 5;
        ++d_last;
    }
    if (dg[d_first] == 0 && d_first < d_point - 1)
        ++d_first;
}

/* The digits of mant (24 bits: high byte mhi, low word mlo) times 2^e2. */
static void _fmt_dec_expand(unsigned mhi, unsigned mlo, int e2)
{
    int i;
    unsigned bit;

    d_first = POINT - 1;
    d_point = POINT;
    d_last = POINT;
    dg[d_first] = 0;
    for (i = 0; i < 24; ++i) {
        if (i < 8)
            bit = (mhi >> (7 - i)) & 1;
        else
            bit = (mlo >> (23 - i)) & 1;
        _fmt_dec_double();
        dg[d_point - 1] = (char)(dg[d_point - 1] + bit);
    }
    while (e2 > 0) {
        _fmt_dec_double();
        --e2;
    }
    while (e2 < 0) {
        _fmt_dec_half();
        ++e2;
    }
}

/* Rounds to the digits before index pos: to nearest, a tie to even. */
static void _fmt_dec_round(int pos)
{
    int up;
    int i;

    if (pos >= d_last)
        return;
    up = 0;
    if (dg[pos] > 5) {
        up = 1;
    } else if (dg[pos] == 5) {
        up = dg[pos - 1] & 1;
        for (i = pos + 1; i < d_last; ++i)
            if (dg[i] != 0)
                up = 1;
    }
    d_last = pos;
    if (!up)
        return;
    i = pos - 1;
    while (i >= d_first && dg[i] == 9) {
        dg[i] = 0;
        --i;
    }
    if (i < d_first) {
        --d_first;
        dg[d_first] = 1;
    } else {
        dg[i] = (char)(dg[i] + 1);
    }
}

static int _fmt_dec_digit(int i)
{
    return i >= d_first && i < d_last ? dg[i] : 0;
}

/* Index of the first non-zero digit, or -1 for zero. */
static int _fmt_dec_lead(void)
{
    int i;

    for (i = d_first; i < d_last; ++i)
        if (dg[i] != 0)
            return i;
    return -1;
}

/* Fixed notation with prec digits after the point; strip drops trailing
   zeros of the fraction (%g without #). */
static void _fmt_put_fixed(char *prefix, int plen, int prec, int strip)
{
    int ip = d_first;
    int blen;
    int dot;
    int i;

    while (ip < d_point - 1 && dg[ip] == 0)
        ++ip;
    if (strip)
        while (prec > 0 && _fmt_dec_digit(d_point + prec - 1) == 0)
            --prec;
    dot = prec > 0 || (f_flags & F_ALT);
    blen = (d_point - ip) + dot + prec;
    _fmt_pad_head(prefix, plen, blen, 1);
    for (i = ip; i < d_point; ++i)
        _fmt_emit('0' + dg[i]);
    if (dot)
        _fmt_emit('.');
    for (i = 0; i < prec; ++i)
        _fmt_emit('0' + _fmt_dec_digit(d_point + i));
    _fmt_pad_tail(plen, blen);
}

/* Exponent notation: the digit at lead, prec digits after the point, the
   exponent x (at least two digits). */
static void _fmt_put_exponent(char *prefix, int plen, int lead, int x, int prec,
                         int strip, int echar)
{
    int blen;
    int dot;
    int i;
    int ax = x < 0 ? -x : x;

    if (strip)
        while (prec > 0 && _fmt_dec_digit(lead + prec) == 0)
            --prec;
    dot = prec > 0 || (f_flags & F_ALT);
    blen = 1 + dot + prec + 2 + (ax >= 100 ? 3 : 2);
    _fmt_pad_head(prefix, plen, blen, 1);
    _fmt_emit('0' + _fmt_dec_digit(lead));
    if (dot)
        _fmt_emit('.');
    for (i = 1; i <= prec; ++i)
        _fmt_emit('0' + _fmt_dec_digit(lead + i));
    _fmt_emit(echar);
    _fmt_emit(x < 0 ? '-' : '+');
    if (ax >= 100) {
        _fmt_emit('0' + ax / 100);
        ax = ax % 100;
    }
    _fmt_emit('0' + ax / 10);
    _fmt_emit('0' + ax % 10);
    _fmt_pad_tail(plen, blen);
}

/* Floating conversions of the IEEE single hi:lo. */
static void _fmt_put_float(unsigned hi, unsigned lo, int conv, int prec)
{
    char prefix[1];
    int plen;
    int e = (hi >> 7) & 0xFF;
    int upper = conv == 'E' || conv == 'G';
    int lead;
    int x;
    int p;
    int strip;
    const char *text;

    plen = _fmt_sign_prefix(prefix, (hi & 0x8000) != 0);
    if (e == 0xFF) {
        if ((hi & 0x7F) != 0 || lo != 0)
            text = upper ? "NAN" : "nan";
        else
            text = upper ? "INF" : "inf";
        _fmt_pad_head(prefix, plen, 3, 0);
        _fmt_emit_text(text, 3);
        _fmt_pad_tail(plen, 3);
        return;
    }
    if (prec < 0)
        prec = 6;
    if (e == 0)
        _fmt_dec_expand(0, 0, 0);            /* zero; denormals count as zero */
    else
        _fmt_dec_expand((hi & 0x7F) | 0x80, lo, e - 150);

    if (conv == 'f') {
        _fmt_dec_round(d_point + prec);
        _fmt_put_fixed(prefix, plen, prec, 0);
        return;
    }
    if (conv == 'e' || conv == 'E') {
        lead = _fmt_dec_lead();
        if (lead < 0) {
            _fmt_put_exponent(prefix, plen, d_point - 1, 0, prec, 0, conv);
            return;
        }
        _fmt_dec_round(lead + 1 + prec);
        lead = _fmt_dec_lead();
        _fmt_put_exponent(prefix, plen, lead, d_point - lead - 1, prec, 0, conv);
        return;
    }
    /* g, G */
    p = prec == 0 ? 1 : prec;
    strip = !(f_flags & F_ALT);
    lead = _fmt_dec_lead();
    if (lead < 0) {
        x = 0;
    } else {
        _fmt_dec_round(lead + p);
        lead = _fmt_dec_lead();
        x = d_point - lead - 1;
    }
    if (x < -4 || x >= p)
        _fmt_put_exponent(prefix, plen, lead, x, p - 1, strip, upper ? 'E' : 'e');
    else
        _fmt_put_fixed(prefix, plen, p - 1 - x, strip);
}

static void _fmt_put_string(const char *s, int prec)
{
    int n = 0;

    if (s == NULL)
        s = "(null)";
    while (s[n] != '\0' && (prec < 0 || n < prec))
        ++n;
    _fmt_pad_head("", 0, n, 0);
    _fmt_emit_text(s, n);
    _fmt_pad_tail(0, n);
}

int _format(char *dest, const char *fmt, va_list ap)
{
    int c;
    int prec;
    int lng;
    int negative;
    unsigned hi;
    unsigned lo;
    unsigned *w;
    char ch[1];

    out_dest = dest;
    out_count = 0;
    for (;;) {
        c = *fmt;
        if (c == '\0')
            break;
        ++fmt;
        if (c != '%') {
            _fmt_emit(c);
            continue;
        }

        f_flags = 0;
        for (;;) {
            c = *fmt;
            if (c == '-')
                f_flags |= F_LEFT;
            else if (c == '+')
                f_flags |= F_PLUS;
            else if (c == ' ')
                f_flags |= F_SPACE;
            else if (c == '#')
                f_flags |= F_ALT;
            else if (c == '0')
                f_flags |= F_ZERO;
            else
                break;
            ++fmt;
        }

        f_width = 0;
        if (*fmt == '*') {
            ++fmt;
            f_width = va_arg(ap, int);
            if (f_width < 0) {
                f_flags |= F_LEFT;
                f_width = -f_width;
            }
        } else {
            while (*fmt >= '0' && *fmt <= '9') {
                f_width = f_width * 10 + (*fmt - '0');
                ++fmt;
            }
        }

        prec = -1;
        if (*fmt == '.') {
            ++fmt;
            prec = 0;
            if (*fmt == '*') {
                ++fmt;
                prec = va_arg(ap, int);
                if (prec < 0)
                    prec = -1;
            } else {
                while (*fmt >= '0' && *fmt <= '9') {
                    prec = prec * 10 + (*fmt - '0');
                    ++fmt;
                }
            }
        }

        lng = 0;
        if (*fmt == 'l') {
            lng = 1;
            ++fmt;
        } else if (*fmt == 'h' || *fmt == 'L') {
            ++fmt;
        }

        c = *fmt;
        if (c == '\0')
            break;
        ++fmt;
        switch (c) {
        case 'd':
        case 'i':
            hi = 0;
            if (lng) {
                w = (unsigned *)&va_arg(ap, long);
                lo = w[0];
                hi = w[1];
                negative = (hi & 0x8000) != 0;
                if (negative) {
                    lo = ~lo + 1;
                    hi = ~hi;
                    if (lo == 0)
                        ++hi;
                }
            } else {
                lo = va_arg(ap, unsigned);
                negative = (lo & 0x8000) != 0;
                if (negative)
                    lo = ~lo + 1;
            }
            _fmt_put_integer(hi, lo, negative, c, prec);
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            hi = 0;
            if (lng) {
                w = (unsigned *)&va_arg(ap, unsigned long);
                lo = w[0];
                hi = w[1];
            } else {
                lo = va_arg(ap, unsigned);
            }
            _fmt_put_integer(hi, lo, 0, c, prec);
            break;
        case 'p':
            lo = (unsigned)va_arg(ap, void *);
            _fmt_put_integer(0, lo, 0, c, 4);
            break;
        case 'c':
            ch[0] = (char)va_arg(ap, int);
            _fmt_pad_head("", 0, 1, 0);
            _fmt_emit(ch[0]);
            _fmt_pad_tail(0, 1);
            break;
        case 's':
            _fmt_put_string(va_arg(ap, char *), prec);
            break;
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            w = (unsigned *)&va_arg(ap, double);
            _fmt_put_float(w[1], w[0], c, prec);
            break;
        case 'n':
            if (lng)
                *va_arg(ap, long *) = (long)out_count;
            else
                *va_arg(ap, int *) = out_count;
            break;
        case '%':
            _fmt_emit('%');
            break;
        default:
            _fmt_emit('%');
            _fmt_emit(c);
            break;
        }
    }
    if (dest != NULL)
        *out_dest = '\0';
    return out_count;
}
