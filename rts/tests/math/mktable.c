/* mktable.c: writes the table of libc_math.case: for each function a list
 * of arguments (edge cases: zeros, tiny and huge values, multiples of
 * pi/2, domain edges, overflow and underflow thresholds) with the
 * correctly rounded single result worked out on the host in long double
 * (rounded to 24 bits, a zero below the smallest normal, an infinity above
 * the largest float: the target's float).  Each row: function number,
 * argument bits, second argument bits (or the integer of ldexp), result
 * bits, allowed distance in floats.
 *
 *     gcc -O1 -o mktable mktable.c -lm && ./mktable > table.inc
 */
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Prints one table row per test argument to standard output, with the expected single-precision
   result computed on the host. main first searches for a float lying unusually close to a multiple
   of pi/2, then walks one argument list per family of functions. One-argument lists go through
   one, which asks ref1 for the exact value; two-argument lists call the long double function
   directly. Both paths end in row, which rounds with target_round, prints and counts. Arguments
   pass through F before the reference is computed, while the row keeps the original bits. */
typedef long double LD;

static const LD PI_L = 3.14159265358979323846264338327950288L;

static uint32_t bitsf(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
static float fbits(uint32_t u) { float f; memcpy(&f, &u, 4); return f; }

/* An argument as the target sees it: a denormal counts as a zero. */
static LD F(float x) { return (bitsf(x) & 0x7F800000u) == 0 ? (signbit(x) ? -0.0L : 0.0L) : x; }

/* Works on the magnitude and puts the sign back at the end. Rounding to 24 bits comes before the
   range tests, so a value just under 2^-126 that rounds up to it stays a normal number. */
static float target_round(LD r)
{
    int e;
    LD m, a = fabsl(r);
    float v;
    if (isnan(r)) return NAN;
    if (a == 0 || isinf(r)) return (float)r;
    m = frexpl(a, &e);
    /* frexpl leaves m in [0.5, 1), so the scaled value has exactly 24 integer bits and nearbyintl
       rounds off the rest, ties to even in the default mode. For 1 + 2^-24, m scales to 2^23 +
       0.5, rounds to 2^23 and comes back as 1. */
    m = nearbyintl(ldexpl(m, 24));
    a = ldexpl(m, e - 24);
    if (a < ldexpl(1, -126)) v = 0;
    else if (a > FLT_MAX) v = INFINITY;
    else v = (float)a;
    /* Taking the sign from r rather than v lets a tiny negative result become -0. */
    return signbit(r) ? -v : v;
}

/* The position here is the number printed in the first column (SIN is 0, FMOD is 19), so inserting
   or reordering names changes the meaning of every table already written. */
enum { SIN, COS, TAN, ASIN, ACOS, ATAN, ATAN2, SINH, COSH, TANH, EXP, LOG, LOG10, POW, SQRT,
       CEIL, FLOOR, FABS, LDEXP, FMOD };

static int rows;

/* Prints the bits of a as given, not flushed, so a denormal argument reaches the table as a
   denormal while its expected result is that of a zero. Any NaN result is written as 0x7FC00000,
   whatever sign or payload the host produced. */
static void row(int fn, float a, uint32_t b, LD r, int tol)
{
    float c = target_round(r);
    printf("    { %2d, 0x%08lXL, 0x%08lXL, 0x%08lXL, %d },\n", fn, (unsigned long)bitsf(a),
           (unsigned long)b, (unsigned long)(isnan(c) ? 0x7FC00000u : bitsf(c)), tol);
    ++rows;
}

/* Takes just the one-argument functions. ATAN2, POW, LDEXP and FMOD would drop to the final return
   0, so their rows are built by calling row directly. */
static LD ref1(int fn, LD x)
{
    switch (fn) {
    case SIN: return sinl(x);
    case COS: return cosl(x);
    case TAN: return tanl(x);
    case ASIN: return asinl(x);
    case ACOS: return acosl(x);
    case ATAN: return atanl(x);
    case SINH: return sinhl(x);
    case COSH: return coshl(x);
    case TANH: return tanhl(x);
    case EXP: return expl(x);
    /* x has already been through F, so a denormal such as 1e-38f in the list below lands here as
       zero and expects minus infinity. */
    case LOG: return x == 0 ? -INFINITY : logl(x);
    case LOG10: return x == 0 ? -INFINITY : log10l(x);
    case SQRT: return sqrtl(x);
    case CEIL: return ceill(x);
    case FLOOR: return floorl(x);
    case FABS: return fabsl(x);
    }
    return 0;
}

/* Writes each argument and then its negative. A zero gets no negative row, and neither do the
   functions listed in the test: log and sqrt have no real value there, and main adds the negative
   arguments of asin and acos itself. */
static void one(int fn, const float *xs, int n, int tol)
{
    int i;
    for (i = 0; i < n; ++i) {
        row(fn, xs[i], 0, ref1(fn, F(xs[i])), tol);
        if (xs[i] != 0 && fn != ASIN && fn != ACOS && fn != LOG && fn != LOG10 && fn != SQRT)
            row(fn, -xs[i], 0, ref1(fn, F(-xs[i])), tol);
    }
}

/* Works on true arrays only; on a pointer, such as the parameter xs, it would give a wrong count.
   The cast to int matches the signed loop counters. */
#define N(a) (int)(sizeof a / sizeof a[0])

int main(void)
{
    const float pio2 = (float)(M_PI / 2);
    float trig[40];
    int nt = 0, i;
    /* The float nearest to a multiple of pi/2 relative to its size, among
       the multiples up to 2^24 (and a few known close ones). */
    float closest = 0;
    LD best = 1;
    /* Such an argument loses most of its leading bits when reduced, which makes it the hardest
       case for sin, cos and tan. For i = 1, x is 1.57079637, the remainder about 4.4e-8 and the
       ratio about 2.8e-8; a later i replaces it only with a smaller ratio. */
    for (i = 1; i < (1 << 24); ++i) {
        float x = (float)(i * PI_L / 2);
        LD r = fabsl(remainderl((LD)x, PI_L / 2)) / x;
        if (r < best) { best = r; closest = x; }
    }
    /* nt counts the entries filled, 26 of the 40 slots; one is given nt, not N(trig), so unfilled
       slots are never read. */
    trig[nt++] = 0.0f;
    trig[nt++] = 1e-30f;
    trig[nt++] = ldexpf(1, -12);
    trig[nt++] = 0.5f;
    trig[nt++] = 0.785398185f;      /* pi/4 */
    trig[nt++] = 0.785398245f;      /* just above */
    trig[nt++] = 1.0f;
    trig[nt++] = pio2;
    trig[nt++] = (float)M_PI;
    trig[nt++] = (float)(3 * M_PI / 2);
    trig[nt++] = (float)(2 * M_PI);
    trig[nt++] = (float)(5 * M_PI / 2);
    trig[nt++] = 22.0f;
    trig[nt++] = 100.0f;
    trig[nt++] = 355.0f;
    trig[nt++] = 1000.0f;
    trig[nt++] = 12345.678f;
    trig[nt++] = 1e6f;
    trig[nt++] = 8388608.0f;
    trig[nt++] = 1e10f;
    trig[nt++] = 1e20f;
    trig[nt++] = 1e30f;
    trig[nt++] = 1e38f;
    trig[nt++] = FLT_MAX;
    trig[nt++] = closest;
    trig[nt++] = 102.101761f;       /* about 65 pi/2 */
    one(SIN, trig, nt, 2);
    one(COS, trig, nt, 2);
    one(TAN, trig, nt, 2);
    {
        static const float as[] = { 0.0f, 1e-30f, 2.44140625e-4f, 0.25f, 0.4999999f, 0.5f, 0.5000001f,
                                    0.7071068f, 0.9f, 0.99f, 0.99999994f, 1.0f };
        one(ASIN, as, N(as), 2);
        one(ACOS, as, N(as), 2);
        /* Starts at 1 because entry 0 is zero, whose negative is left out as in one. */
        for (i = 1; i < N(as); ++i) {
            row(ASIN, -as[i], 0, asinl(F(-as[i])), 2);
            row(ACOS, -as[i], 0, acosl(F(-as[i])), 2);
        }
    }
    {
        static const float at[] = { 0.0f, 1e-30f, 2.44140625e-4f, 0.4375f, 0.5f, 0.6875f, 1.0f,
                                    1.1875f, 1.5f, 2.4375f, 10.0f, 1e10f, 1e30f, FLT_MAX, INFINITY };
        one(ATAN, at, N(at), 2);
    }
    {
        static const float yx[][2] = {
            { 1, 1 }, { 1, -1 }, { -1, -1 }, { -1, 1 }, { 0, 1 }, { 0, -1 }, { -0.0f, -1 },
            { -0.0f, 1 }, { 1, 0 }, { -1, 0 }, { 1e-30f, 1e30f }, { 1e-30f, -1e30f },
            { 1e30f, 1e-30f }, { 3, 4 }, { -3, -4 }, { 4, 3 }, { 1, 1e8f }, { 1e-38f, 3e-38f },
            { FLT_MAX, FLT_MAX }, { INFINITY, INFINITY }, { INFINITY, -INFINITY },
            { -INFINITY, 1 }, { 1, INFINITY }, { 1, -INFINITY }, { -1, -INFINITY },
            { 0.1f, 0.3f }, { 123.0f, -0.001f }
        };
        /* The first column is y and the second x, the order atan2 takes them, so { 0, -1 } expects
           pi and { -0.0f, -1 } expects -pi. */
        for (i = 0; i < N(yx); ++i)
            row(ATAN2, yx[i][0], bitsf(yx[i][1]), atan2l(F(yx[i][0]), F(yx[i][1])), 2);
    }
    {
        /* sinh and cosh overflow near ln(FLT_MAX) + ln 2, about 89.416, so 89.4 still expects a
           finite value and 89.5 an infinity. */
        static const float h[] = { 0.0f, 1e-30f, 2.44140625e-4f, 0.25f, 0.55f, 0.56f, 1.0f,
                                   1.0000001f, 2.0f, 5.0f, 9.0f, 9.03f, 20.0f, 88.0f, 89.4f,
                                   89.5f, 1000.0f, INFINITY };
        one(SINH, h, N(h), 2);
        one(COSH, h, N(h), 2);
        one(TANH, h, N(h), 2);
    }
    {
        /* 88.7228317 and 88.7228394 are neighbouring floats on either side of ln(2^128), the first
           finite and the second infinite. 87.3365402 and 87.3365479 matter through their
           negatives: exp of the first stays above 2^-126, exp of the second falls below it and
           expects zero. */
        static const float e[] = { 0.0f, 1e-30f, 5.9604645e-8f, 0.5f, 0.34657359f, 1.0f, 2.0f,
                                   10.0f, 50.0f, 87.0f, 88.0f, 88.7228317f, 88.7228394f, 89.0f,
                                   100.0f, 87.3365402f, 87.3365479f, 88.0f, 103.0f, INFINITY };
        one(EXP, e, N(e), 2);
    }
    {
        static const float l[] = { 0.0f, 1e-38f, FLT_MIN, 1e-30f, 0.1f, 0.5f, 0.70710677f,
                                   0.99999994f, 1.0f, 1.00000012f, 1.41421354f, 1.5f, 2.0f,
                                   2.71828175f, 3.0f, 7.0f, 10.0f, 100.0f, 1000.0f, 1e10f,
                                   1e30f, FLT_MAX, INFINITY };
        one(LOG, l, N(l), 2);
        one(LOG10, l, N(l), 2);
        /* Tolerance 0 demands the correctly rounded root, where the logarithms may be two floats
           off. */
        one(SQRT, l, N(l), 0);
        row(SQRT, -0.0f, 0, -0.0L, 0);
        row(SQRT, 4.0f, 0, 2.0L, 0);
        row(SQRT, 0.25f, 0, 0.5L, 0);
        /* The exact root is about 4096 - 2^-13 - 2^-39, barely past the midpoint between two
           floats, so the expected result is 4096 - 2^-12; a root rounded carelessly gives 4096. */
        row(SQRT, 16777215.0f, 0, sqrtl(16777215.0L), 0);
    }
    {
        /* Powers of 2 probe the range limits: exponent 127 is finite, 128 infinite, -126 the
           smallest normal and -127 zero. */
        static const float xy[][2] = {
            { 2, 10 }, { 2, -1 }, { 10, 2 }, { 10, -2 }, { 2, 0.5f }, { -2, 3 }, { -2, 2 },
            { -2, -3 }, { 0.5f, 149 }, { 2, 127 }, { 2, 128 }, { 2, -126 }, { 2, -127 },
            { 1.00000012f, 1e7f }, { 0.99999994f, 1e8f }, { 10, 38 }, { 10, -37 }, { 10, -38 },
            { 3, 0.333333343f }, { 7, 0 }, { 0, 3 }, { -0.0f, 3 }, { -0.0f, 2 }, { 0, 0 },
            { INFINITY, 2 }, { INFINITY, -2 }, { -INFINITY, 3 }, { -INFINITY, -3 },
            { 0.5f, INFINITY }, { 2, -INFINITY }, { 2, INFINITY }, { 1, INFINITY },
            { -1, INFINITY }, { 1, 12345.5f }, { 16, 0.25f }, { 1e-10f, 3.5f }, { 1e30f, 1.2f },
            { 9, 0.5f }, { 27, 0.333333343f }, { 1.5f, -200 }, { 0.1f, 10 }, { -1, -1e30f },
            { 3.4e38f, 1.0f }, { 5, 55.1f }, { 5, -56 }
        };
        for (i = 0; i < N(xy); ++i)
            row(POW, xy[i][0], bitsf(xy[i][1]), powl(F(xy[i][0]), F(xy[i][1])), 2);
    }
    {
        /* 8388607.5 is the largest float with a fraction; from 2^23 on every float is an integer
           and must come back unchanged. */
        static const float r[] = { 0.0f, 1e-30f, 0.5f, 0.99999994f, 1.0f, 1.5f, 2.5f, 3.0f,
                                   123.456f, 8388607.5f, 8388608.0f, 16777215.0f, 1e30f,
                                   INFINITY };
        one(CEIL, r, N(r), 0);
        one(FLOOR, r, N(r), 0);
        one(FABS, r, N(r), 0);
    }
    {
        static const struct { float x; int n; } ld[] = {
            { 1, 10 }, { 1, -126 }, { 1, -127 }, { 1, 127 }, { 1, 128 }, { 0.75f, 100 },
            { 3, -1000 }, { 3, 1000 }, { -5, 3 }, { 0, 50 }, { -0.0f, 5 }, { FLT_MAX, -1 },
            { FLT_MIN, 1 }, { INFINITY, -3 }, { 1.5f, -32768 }, { 1.5f, 32767 }
        };
        /* The count goes through uint16_t so that it fills only the low 16 bits of its column:
           -126 is printed as 0x0000FF82. */
        for (i = 0; i < N(ld); ++i)
            row(LDEXP, ld[i].x, (uint32_t)(uint16_t)ld[i].n, ldexpl(F(ld[i].x), ld[i].n), 0);
    }
    {
        static const float fm[][2] = {
            { 5.5f, 2 }, { -5.5f, 2 }, { 5.5f, -2 }, { 1e30f, 3 }, { FLT_MAX, FLT_MIN },
            { 1, 0.1f }, { 0, 1 }, { -0.0f, 1 }, { 3, INFINITY }, { 7, 7 }, { -7, 3.5f },
            { 1e-37f, 3e-38f }, { 16777215.0f, 0.75f }, { 2.5f, 1e10f }, { 1e38f, 1.00000012f }
        };
        /* fmod is exact, hence tolerance 0, but the flush still applies: 1e-37 mod 3e-38 leaves
           about 1e-38, below the smallest normal, and expects zero. */
        for (i = 0; i < N(fm); ++i)
            row(FMOD, fm[i][0], bitsf(fm[i][1]), fmodl(F(fm[i][0]), F(fm[i][1])), 0);
    }
    /* Goes to stderr, so redirecting standard output captures nothing but table rows. */
    fprintf(stderr, "%d rows; closest to a multiple of pi/2: %.9g (%a), |r|/x = %Lg\n", rows,
            closest, closest, best);
    (void)fbits;
    return 0;
}
