/* rempio2.c: _kvrempio2, the argument reduction of sin, cos and tan.  For
 * a finite x it gives n (0-3) and y[0] + y[1] = x - N pi/2 with N = n mod 4,
 * |y| <= pi/4 (y[1] a correction below half an ulp of y[0]).
 *
 * x = M 2^e (M the 24-bit mantissa).  x 2/pi mod 4 only needs the bits of
 * 2/pi from 2^(1-e) down: the product of M and a 96-bit window of them,
 * taken modulo 2^96, holds the quadrant in its top two bits and the
 * fraction in the other 94, with an error below 2^-70 of a quadrant (the
 * fraction of a float never starts with more than about 30 zeros, so 48
 * of its bits carry the result).  The fraction is rounded to the nearest
 * quadrant and multiplied by pi/2, the high parts split into 12 bits so
 * that their product is exact.  Integer arithmetic on 16-bit limbs
 * throughout, so the reduction is exact for every float. */

#define PIO2H 1.57031250e+00     /* pi/2, upper 12 bits */
#define PIO2M 4.83826792e-04     /* pi/2 - PIO2H */
#define PIO2  1.57079637e+00

/* 2/pi: two words of zeros, then its bits after the point. */
static const unsigned int _kvtwoopi[15] = {
    0x0000, 0x0000,
    0xA2F9, 0x836E, 0x4E44, 0x1529, 0xFC27, 0x57D1, 0xF534, 0xDDC0,
    0xDB62, 0x9599, 0x3C43, 0x9041, 0xFE51
};

static double _kvpow2(int n)
{
    union { double d; unsigned long u; } v;

    v.u = (unsigned long)(n + 127) << 23;
    return v.d;
}

int _kvrempio2(double x, double *y)
{
    union { double d; unsigned long u; } v;
    unsigned long m0, m1, t, c, a[6], p[6], h, l;
    double fh, fm, hi, mid;
    int e, w, s, k, n, neg, xneg, top, sc;

    v.d = x;
    xneg = (v.u & 0x80000000) != 0;
    neg = xneg;
    e = (int)((v.u >> 23) & 0xFF);
    m0 = (v.u & 0xFFFF);
    m1 = ((v.u >> 16) & 0x7F) | 0x80;
    /* The window starts at bit e - 150 - 1 of 2/pi, bit e - 120 of the
       table. */
    k = e - 120;
    w = k >> 4;
    s = k & 15;
    for (k = 0; k < 6; ++k) {
        t = _kvtwoopi[w + k];
        if (s != 0)
            t = ((t << s) | ((unsigned long)_kvtwoopi[w + k + 1] >> (16 - s))) & 0xFFFF;
        a[5 - k] = t;
    }
    c = 0;
    for (k = 0; k < 6; ++k) {
        t = m0 * a[k] + c;
        p[k] = t & 0xFFFF;
        c = t >> 16;
    }
    c = 0;
    for (k = 1; k < 6; ++k) {
        t = m1 * a[k - 1] + p[k] + c;
        p[k] = t & 0xFFFF;
        c = t >> 16;
    }
    n = (int)(p[5] >> 14);
    p[5] &= 0x3FFF;
    if (p[5] & 0x2000) {
        /* The fraction is 1/2 or more: the next quadrant, and 1 minus the
           fraction with the sign turned. */
        n = (n + 1) & 3;
        neg = !neg;
        c = 1;
        for (k = 0; k < 6; ++k) {
            t = ((~p[k]) & (k == 5 ? 0x3FFF : 0xFFFF)) + c;
            p[k] = t & 0xFFFF;
            c = t >> 16;
        }
    }
    for (top = 5; top > 0 && p[top] == 0; --top)
        ;
    h = (p[top] << 16) | (top >= 1 ? p[top - 1] : 0);
    l = ((top >= 2 ? p[top - 2] : 0) << 16) | (top >= 3 ? p[top - 3] : 0);
    if (h == 0) {
        y[0] = 0.0;
        y[1] = 0.0;
        return n;
    }
    /* The fraction is (h 2^32 + l) 2^sc: normalize h. */
    sc = 16 * (top - 3) - 94;
    while ((h & 0xFF000000) == 0) {
        h = (h << 8) | (l >> 24);
        l <<= 8;
        sc -= 8;
    }
    while ((h & 0x80000000) == 0) {
        h = (h << 1) | (l >> 31);
        l <<= 1;
        sc -= 1;
    }
    /* h's upper 12 bits, then the next 24. */
    fh = (double)(long)(h >> 20) * _kvpow2(sc + 52);
    fm = (double)(long)(((h & 0xFFFFF) << 4) | (l >> 28)) * _kvpow2(sc + 28);
    hi = fh * PIO2H;
    mid = fh * PIO2M + fm * PIO2;
    y[0] = hi + mid;
    y[1] = mid - (y[0] - hi);
    if (neg) {
        y[0] = -y[0];
        y[1] = -y[1];
    }
    if (xneg)
        n = (4 - n) & 3;
    return n;
}
