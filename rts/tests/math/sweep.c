/* sweep.c: measures the <math.h> members on the host against long double
 * references.  The members (rts/libc/math/*.c) are compiled with double as
 * float, long as int (both 32 bits as on the target), unsuffixed constants
 * in single precision, no contraction into fused multiply-adds, and the
 * processor flushing denormals (operands and results) as the target's
 * float routines do; see run-sweep.sh.  For every function it prints the
 * worst error against the exact value in ulps of the correctly rounded
 * result, and the worst distance in floats from the correctly rounded
 * result (both over the arguments swept).
 *
 *     sweep [stride]     one-argument functions: every stride-th float
 */
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

typedef long double LD;

extern int kv_errno;
float kv_sin(float), kv_cos(float), kv_tan(float), kv_asin(float), kv_acos(float);
float kv_atan(float), kv_atan2(float, float), kv_sinh(float), kv_cosh(float);
float kv_tanh(float), kv_exp(float), kv_log(float), kv_log10(float);
float kv_pow(float, float), kv_sqrt(float), kv_ceil(float), kv_floor(float);
float kv_fabs(float), kv_ldexp(float, int), kv_frexp(float, int *);
float kv_modf(float, float *), kv_fmod(float, float);

static float fbits(uint32_t u) { float f; memcpy(&f, &u, 4); return f; }
static uint32_t bitsf(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }

/* The target's value of an exact result: rounded to 24 bits with an
 * unbounded exponent, then a zero below the smallest normal, an infinity
 * beyond the largest float. */
static float target_round(LD r)
{
    int e;
    LD m, a = fabsl(r);
    float v;
    if (isnan(r)) return NAN;
    if (a == 0 || isinf(r)) return (float)r;
    m = frexpl(a, &e);
    m = nearbyintl(ldexpl(m, 24));
    a = ldexpl(m, e - 24);
    if (a < ldexpl(1, -126)) v = 0;
    else if (a > FLT_MAX) v = INFINITY;
    else v = (float)a;
    return signbit(r) ? -v : v;
}

/* Position of a float on the line of floats (zeros both at 0). */
static int64_t ordinal(float f)
{
    uint32_t u = bitsf(f);
    if (u & 0x80000000u) return -(int64_t)(u & 0x7FFFFFFFu);
    return u;
}

struct stat { const char *name; double ulp; int64_t steps; float at, at2; long n; };

static void check(struct stat *s, LD r, float y, float x, float x2)
{
    float c = target_round(r);
    double u;
    int64_t d;
    s->n++;
    if (isnan(c) || isnan(y)) {
        if (!(isnan(c) && isnan(y))) { u = 1e9; d = 1000000000; } else { u = 0; d = 0; }
    } else if (isinf(c) || isinf(y)) {
        d = (c == y) ? 0 : llabs(ordinal(c) - ordinal(y));
        u = d;
    } else {
        int e;
        LD a = fabsl(r);
        d = llabs(ordinal(c) - ordinal(y));
        if (a < ldexpl(1, -126)) e = -126;
        else { frexpl(a, &e); e -= 1; }
        u = (double)(fabsl((LD)y - r) / ldexpl(1, e - 23));
        if (c == 0 && y == 0) u = 0;
    }
    if (u > s->ulp) { s->ulp = u; s->at = x; s->at2 = x2; }
    if (d > s->steps) s->steps = d;
}

static void report(struct stat *s)
{
    printf("%-6s %12ld args  worst %.3f ulp (at %.9g", s->name, s->n, s->ulp, s->at);
    if (s->at2 == s->at2 && s->at2 != 0) printf(", %.9g", s->at2);
    printf(")  %lld float(s) from the rounded result\n", (long long)s->steps);
    fflush(stdout);
}

static LD flushl(float x) { return (bitsf(x) & 0x7F800000u) == 0 ? (signbit(x) ? -0.0L : 0.0L) : (LD)x; }

typedef float (*F1)(float);
typedef LD (*R1)(LD);

static void sweep1(const char *name, F1 f, R1 ref, uint32_t stride)
{
    struct stat s = { name, 0, 0, 0, 0, 0 };
    uint64_t u;
    for (u = 0; u < 0x100000000ull; u += stride) {
        float x = fbits((uint32_t)u);
        if (isnan(x)) continue;
        check(&s, ref(flushl(x)), f(x), x, 0);
    }
    /* and densely around 1, pi/2 multiples and the domain edges */
    for (u = 0; u < 2000000; ++u) {
        float x = (float)(((LD)rand() / RAND_MAX) * 20 - 10);
        check(&s, ref(flushl(x)), f(x), x, 0);
    }
    report(&s);
}

static LD r_sin(LD x) { return sinl(x); }
static LD r_cos(LD x) { return cosl(x); }
static LD r_tan(LD x) { return tanl(x); }
static LD r_asin(LD x) { return asinl(x); }
static LD r_acos(LD x) { return acosl(x); }
static LD r_atan(LD x) { return atanl(x); }
static LD r_sinh(LD x) { return sinhl(x); }
static LD r_cosh(LD x) { return coshl(x); }
static LD r_tanh(LD x) { return tanhl(x); }
static LD r_exp(LD x) { return expl(x); }
static LD r_log(LD x) { return x == 0 ? -INFINITY : logl(x); }
static LD r_log10(LD x) { return x == 0 ? -INFINITY : log10l(x); }
static LD r_sqrt(LD x) { return sqrtl(x); }
static LD r_ceil(LD x) { return ceill(x); }
static LD r_floor(LD x) { return floorl(x); }
static LD r_fabs(LD x) { return fabsl(x); }

static uint32_t rnd32(void) { return ((uint32_t)rand() << 16) ^ (uint32_t)rand() ^ ((uint32_t)rand() << 30); }
static LD unif(void) { return (LD)rand() / RAND_MAX; }

int main(int argc, char **argv)
{
    uint32_t stride = argc > 1 ? (uint32_t)strtoul(argv[1], 0, 0) : 64;
    const char *only = argc > 2 ? argv[2] : 0;
    long i;
    _mm_setcsr(_mm_getcsr() | 0x8040);   /* flush to zero, denormals are zero */
#define ONE(n) if (!only || !strcmp(only, #n)) sweep1(#n, kv_##n, r_##n, stride)
    ONE(sin); ONE(cos); ONE(tan); ONE(asin); ONE(acos); ONE(atan);
    ONE(sinh); ONE(cosh); ONE(tanh); ONE(exp); ONE(log); ONE(log10);
    ONE(sqrt); ONE(ceil); ONE(floor); ONE(fabs);
    if (!only || !strcmp(only, "pow")) {
        struct stat s = { "pow", 0, 0, 0, 0, 0 };
        long n = 40000000 / (stride / 16 + 1);
        for (i = 0; i < n; ++i) {
            float x, y;
            LD lx;
            switch (i % 4) {
            case 0:   /* any positive x, y with |y log2 x| below 160 */
                x = fbits(rnd32() & 0x7FFFFFFFu);
                if (x == 0 || isinf(x) || isnan(x) || x == 1) continue;
                y = (float)((unif() * 320 - 160) / log2l(x));
                break;
            case 1:   /* x near 1, large y */
                x = (float)(1 + (unif() - 0.5) * ldexpl(1, -(rand() % 20)));
                if (x == 1) continue;
                y = (float)((unif() * 320 - 160) / log2l(x));
                break;
            case 2:   /* negative x, integral y */
                x = -(float)(unif() * 20);
                y = (float)(rand() % 61 - 30);
                break;
            default:  /* random bits */
                x = fbits(rnd32());
                y = fbits(rnd32() & 0xC3FFFFFFu);
                break;
            }
            if (isnan(x) || isnan(y)) continue;
            lx = flushl(x);
            check(&s, (lx == 0 && flushl(y) < 0) ? (LD)INFINITY * ((signbit(lx) && fabsl(fmodl(y, 2)) == 1) ? -1 : 1)
                      : powl(lx, flushl(y)), kv_pow(x, y), x, y);
        }
        report(&s);
    }
    if (!only || !strcmp(only, "atan2")) {
        struct stat s = { "atan2", 0, 0, 0, 0, 0 };
        long n = 40000000 / (stride / 16 + 1);
        for (i = 0; i < n; ++i) {
            float x = fbits(rnd32()), y;
            if (i % 2) y = fbits(rnd32());
            else y = x * (float)((unif() - 0.5) * 4);
            if (isnan(x) || isnan(y) || (flushl(x) == 0 && flushl(y) == 0)) continue;
            check(&s, atan2l(flushl(y), flushl(x)), kv_atan2(y, x), y, x);
        }
        report(&s);
    }
    if (!only || !strcmp(only, "fmod")) {
        struct stat s = { "fmod", 0, 0, 0, 0, 0 };
        long n = 20000000 / (stride / 16 + 1);
        for (i = 0; i < n; ++i) {
            float x = fbits(rnd32()), y = i % 2 ? fbits(rnd32()) : x / (float)(unif() * 1000 + 0.001);
            if (isnan(x) || isnan(y) || flushl(y) == 0 || isinf(x)) continue;
            check(&s, fmodl(flushl(x), flushl(y)), kv_fmod(x, y), x, y);
        }
        report(&s);
    }
    if (!only || !strcmp(only, "misc")) {
        /* ldexp, frexp, modf: exact */
        struct stat s1 = { "ldexp", 0, 0, 0, 0, 0 }, s2 = { "frexp", 0, 0, 0, 0, 0 }, s3 = { "modf", 0, 0, 0, 0, 0 };
        uint64_t u;
        for (u = 0; u < 0x100000000ull; u += stride * 4) {
            float x = fbits((uint32_t)u), ip, fr;
            int e, n = rand() % 600 - 300, e2;
            LD lx = flushl(x);
            if (isnan(x)) continue;
            check(&s1, ldexpl(lx, n), kv_ldexp(x, n), x, (float)n);
            fr = kv_frexp(x, &e);
            if (isinf(x)) check(&s2, lx, fr, x, 0);
            else { LD m = frexpl(lx, &e2); check(&s2, m, fr, x, 0); if (e != e2) check(&s2, 1e30L, 0, x, 1); }
            fr = kv_modf(x, &ip);
            { LD li, lf = modfl(lx, &li); check(&s3, lf, fr, x, 0); check(&s3, li, ip, x, 1); }
        }
        report(&s1); report(&s2); report(&s3);
    }
    return 0;
}
