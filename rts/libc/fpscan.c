/* fpscan.c: the decimal reader of strtod, atof and the scanf family.
 *
 * _fp_start() begins a number; _fp_feed(c) takes its characters one at a
 * time and gives 1 when c continues the number, 0 when it cannot (c is
 * then not part of it); _fp_accepting() tells whether the characters taken
 * so far form a whole number (an optional sign, digits with at most one
 * '.' among them and at least one digit, then optionally e or E, an
 * optional sign and digits); _fp_value() gives that number rounded
 * correctly to single precision (nearest, a tie to even).
 *
 * The value is computed exactly: the first 120 significant digits make a
 * big integer D (the later ones only tell whether anything nonzero
 * follows, which cannot change the rounding: a number halfway between two
 * singles has fewer significant digits), the number is D * 10^q, and the
 * quotient of D * 10^q * 2^s by a power of two or of ten gives 25 or 26
 * bits of the result and a remainder that decides the last one.  A value
 * above FLT_MAX after rounding gives an infinity of its sign and one below
 * FLT_MIN a zero of its sign, both with errno set to ERANGE.
 *
 * Characters of a number already taken never change the value of the
 * whole number taken before them (a pending e or sign), so a caller that
 * stops at the last accepting point gets its value.
 */
#include <errno.h>

#define NW      40              /* words of a big number */
#define MAXDIG  120             /* significant digits kept */

static unsigned bn_a[NW];       /* D, then the dividend and remainder */
static unsigned bn_b[NW];       /* the divisor */
static int na;                  /* words of bn_a in use */
static int nb;                  /* words of bn_b in use */

static int fp_state;            /* where the reader is (see _fp_feed) */
static int fp_neg;              /* a minus sign came first */
static int fp_nd;               /* significant digits kept in bn_a */
static int fp_sticky;           /* a nonzero digit beyond those kept */
static long fp_dexp;            /* power of ten the kept digits carry */
static int fp_eneg;             /* the exponent's sign was a minus */
static long fp_eval;            /* the exponent (held at 99999) */

/* x = x * m + add (m, add below 65536). */
static void _bn_muladd(unsigned *x, int *n, unsigned m, unsigned add)
{
    unsigned long t;
    unsigned long carry = add;
    int i;

    for (i = 0; i < *n; ++i) {
        t = (unsigned long)x[i] * m + carry;
        x[i] = (unsigned)t;
        carry = t >> 16;
    }
    if (carry != 0 && *n < NW) {
        x[*n] = (unsigned)carry;
        ++*n;
    }
}

static int _bn_bitlen(const unsigned *x, int n)
{
    int bits;
    unsigned w;

    while (n > 0 && x[n - 1] == 0)
        --n;
    if (n == 0)
        return 0;
    bits = (n - 1) * 16;
    w = x[n - 1];
    while (w != 0) {
        ++bits;
        w >>= 1;
    }
    return bits;
}

/* x = x << k. */
static void _bn_shl(unsigned *x, int *n, int k)
{
    int words = k / 16;
    int bits = k % 16;
    int i;

    if (words > 0) {
        for (i = *n - 1; i >= 0; --i)
            x[i + words] = x[i];
        for (i = 0; i < words; ++i)
            x[i] = 0;
        *n += words;
    }
    if (bits > 0) {
        x[*n] = 0;
        for (i = *n; i > words; --i)
            x[i] = (x[i] << bits) | (x[i - 1] >> (16 - bits));
        x[words] = x[words] << bits;
        ++*n;
    }
    while (*n > 0 && x[*n - 1] == 0)
        --*n;
}

/* x = x >> 1. */
static void _bn_shr1(unsigned *x, int *n)
{
    int i;

    for (i = 0; i < *n; ++i) {
        x[i] >>= 1;
        if (i + 1 < *n)
            x[i] |= x[i + 1] << 15;
    }
    while (*n > 0 && x[*n - 1] == 0)
        --*n;
}

/* -1, 0 or 1 as a is below, equal to or above b. */
static int _bn_cmp(const unsigned *a, int n, const unsigned *b, int m)
{
    while (n > 0 && a[n - 1] == 0)
        --n;
    while (m > 0 && b[m - 1] == 0)
        --m;
    if (n != m)
        return n < m ? -1 : 1;
    while (n > 0) {
        --n;
        if (a[n] != b[n])
            return a[n] < b[n] ? -1 : 1;
    }
    return 0;
}

/* a = a - b, where a >= b. */
static void _bn_sub(unsigned *a, int *n, const unsigned *b, int m)
{
    unsigned borrow = 0;
    unsigned x;
    unsigned y;
    int i;

    for (i = 0; i < *n; ++i) {
        x = a[i];
        y = i < m ? b[i] : 0;
        a[i] = x - y - borrow;
        borrow = x < y || (x == y && borrow);
    }
    while (*n > 0 && a[*n - 1] == 0)
        --*n;
}

void _fp_start(void)
{
    fp_state = 0;
    fp_neg = 0;
    fp_nd = 0;
    fp_sticky = 0;
    fp_dexp = 0;
    fp_eneg = 0;
    fp_eval = 0;
    na = 0;
}

static void _fp_digit(int d, int frac)
{
    if (fp_nd == 0 && d == 0) {
        if (frac)
            --fp_dexp;
        return;
    }
    if (fp_nd < MAXDIG) {
        _bn_muladd(bn_a, &na, 10, (unsigned)d);
        ++fp_nd;
        if (frac)
            --fp_dexp;
    } else {
        if (d != 0)
            fp_sticky = 1;
        if (!frac)
            ++fp_dexp;
    }
}

/* States: 0 start, 1 after the sign, 2 integer digits, 3 a point with no
   digit before it, 4 fraction digits, 5 after e, 6 after the exponent's
   sign, 7 exponent digits.  2, 4 and 7 accept. */
int _fp_feed(int c)
{
    int digit = c >= '0' && c <= '9';

    switch (fp_state) {
    case 0:
        if (c == '+' || c == '-') {
            fp_neg = c == '-';
            fp_state = 1;
            return 1;
        }
        /* fall through */
    case 1:
        if (digit) {
            _fp_digit(c - '0', 0);
            fp_state = 2;
            return 1;
        }
        if (c == '.') {
            fp_state = 3;
            return 1;
        }
        return 0;
    case 2:
        if (digit) {
            _fp_digit(c - '0', 0);
            return 1;
        }
        if (c == '.') {
            fp_state = 4;
            return 1;
        }
        break;
    case 3:
    case 4:
        if (digit) {
            _fp_digit(c - '0', 1);
            fp_state = 4;
            return 1;
        }
        if (fp_state == 3)
            return 0;
        break;
    case 5:
        if (c == '+' || c == '-') {
            fp_eneg = c == '-';
            fp_state = 6;
            return 1;
        }
        /* fall through */
    case 6:
    case 7:
        if (digit) {
            fp_eval = fp_eval * 10 + (c - '0');
            if (fp_eval > 99999L)
                fp_eval = 99999L;
            fp_state = 7;
            return 1;
        }
        return 0;
    default:
        return 0;
    }
    /* after integer or fraction digits */
    if (c == 'e' || c == 'E') {
        fp_state = 5;
        return 1;
    }
    return 0;
}

int _fp_accepting(void)
{
    return fp_state == 2 || fp_state == 4 || fp_state == 7;
}

double _fp_value(void)
{
    union {
        double d;
        unsigned long u;
    } r;
    long q;
    long mag;
    int s;
    int i;
    int shift;
    int rnd;
    int rest;
    long e2;
    unsigned long quo;
    unsigned long m;

    r.u = 0;
    if (fp_nd == 0)
        goto done;
    q = fp_dexp + (fp_eneg ? -fp_eval : fp_eval);
    mag = fp_nd + q;                /* 10^(mag-1) <= value < 10^mag */
    if (mag > 39) {
        errno = ERANGE;
        r.u = 0x7F800000UL;
        goto done;
    }
    if (mag < -38) {
        errno = ERANGE;
        goto done;
    }

    /* dividend bn_a = D * 10^q (q >= 0), divisor bn_b = 10^-q (q < 0) */
    bn_b[0] = 1;
    nb = 1;
    for (; q > 0; --q)
        _bn_muladd(bn_a, &na, 10, 0);
    for (; q < 0; ++q)
        _bn_muladd(bn_b, &nb, 10, 0);

    /* scaled so that the quotient lies in [2^24, 2^26) */
    s = _bn_bitlen(bn_b, nb) - _bn_bitlen(bn_a, na) + 25;
    if (s > 0)
        _bn_shl(bn_a, &na, s);
    else if (s < 0)
        _bn_shl(bn_b, &nb, -s);
    _bn_shl(bn_b, &nb, 25);
    quo = 0;
    for (i = 0; i < 26; ++i) {
        quo <<= 1;
        if (_bn_cmp(bn_a, na, bn_b, nb) >= 0) {
            _bn_sub(bn_a, &na, bn_b, nb);
            quo |= 1;
        }
        _bn_shr1(bn_b, &nb);
    }
    rest = na != 0 || fp_sticky;

    /* value = quo * 2^-s: keep 24 bits, round the rest */
    shift = quo >= 0x2000000UL ? 2 : 1;
    rnd = (int)(quo >> (shift - 1)) & 1;
    if (shift == 2 && (quo & 1) != 0)
        rest = 1;
    m = quo >> shift;
    e2 = (long)shift - s;
    if (rnd && (rest || (m & 1) != 0)) {
        ++m;
        if (m == 0x1000000UL) {
            m >>= 1;
            ++e2;
        }
    }
    e2 += 23 + 127;                 /* the biased exponent */
    if (e2 >= 255) {
        errno = ERANGE;
        r.u = 0x7F800000UL;
    } else if (e2 <= 0) {
        errno = ERANGE;
    } else {
        r.u = ((unsigned long)e2 << 23) | (m & 0x7FFFFFUL);
    }
done:
    if (fp_neg)
        r.u |= 0x80000000UL;
    return r.d;
}
