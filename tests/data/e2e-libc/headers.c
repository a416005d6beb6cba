/* The remaining headers against C89 and this target's widths (16-bit char,
   short and int, 32-bit long, float = double = long double = IEEE single):
   limits.h, float.h, stddef.h, errno.h, assert.h (NDEBUG followed anew on
   each inclusion), setjmp.h and stdarg.h with arguments of mixed sizes. */
#include <errno.h>
#include <float.h>
#include <limits.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

#define NDEBUG
#include <assert.h>

/* Declared here but defined at the end, because its body has to follow the second inclusion of
   assert.h, made with NDEBUG undefined. */
static void check(int seven);

struct rec {
    char c;
    long l;
    int a[3];
    double d;
};

static jmp_buf env;
static int depth;

/* Recurses from 0 to 5, then jumps out of all six frames at once. depth is written before the
   test, so it holds 5 when the jump carries 50 back to setjmp. */
static void dive(int n)
{
    depth = n;
    if (n == 5)
        longjmp(env, n * 10);
    dive(n + 1);
}

/* n counts tag and value pairs, not single arguments. The tag must match the type passed, since
   va_arg steps by the type it is told. */
static long sum(int n, ...)
{
    va_list ap;
    long total = 0;
    int kind;

    va_start(ap, n);
    while (n-- > 0) {
        /* A character constant is an int in C, so the tag is fetched as one. */
        kind = va_arg(ap, int);
        if (kind == 'i')
            total += va_arg(ap, int);
        else if (kind == 'l')
            total += va_arg(ap, long);
        else if (kind == 'd')
            total += (long)va_arg(ap, double);
        else if (kind == 'p')
            total += *va_arg(ap, int *);
    }
    va_end(ap);
    return total;
}

int main(void)
{
    int r;
    int seven = 7;
    ptrdiff_t pd;
    size_t sz;
    wchar_t wc = 'w';
    static int arr[10];

    printf("%d %d %ld %d %d\n", CHAR_BIT, MB_LEN_MAX, (long)UCHAR_MAX, SCHAR_MIN, SCHAR_MAX);
    printf("%d %d %d %d %u %u\n", CHAR_MIN, CHAR_MAX, SHRT_MIN, SHRT_MAX, USHRT_MAX, UINT_MAX);
    printf("%d %d %ld %ld %lu\n", INT_MIN, INT_MAX, LONG_MIN, LONG_MAX, ULONG_MAX);
    printf("%u %u %u %u %u %u %u %u\n", sizeof(char), sizeof(short), sizeof(int), sizeof(long),
           sizeof(float), sizeof(double), sizeof(long double), sizeof(void *));
    printf("%d %d %d %d %d %d %d %d\n", FLT_RADIX, FLT_ROUNDS, FLT_MANT_DIG, FLT_DIG,
           FLT_MIN_EXP, FLT_MIN_10_EXP, FLT_MAX_EXP, FLT_MAX_10_EXP);
    printf("%g %g %g %d %d\n", FLT_EPSILON, FLT_MIN, FLT_MAX, DBL_MANT_DIG, LDBL_DIG);
    /* Half an epsilon lies midway between 1.0 and the next float; rounding to nearest even gives
       1.0 again. */
    printf("%d %d %d\n", 1.0f + FLT_EPSILON > 1.0f, 1.0f + FLT_EPSILON / 2 == 1.0f,
           DBL_MAX == FLT_MAX);

    printf("%u %u %u %u %u\n", offsetof(struct rec, c), offsetof(struct rec, l),
           offsetof(struct rec, a), offsetof(struct rec, d), sizeof(struct rec));
    pd = &arr[9] - &arr[2];
    sz = sizeof arr;
    printf("%d %u %c %d\n", pd, sz, wc, NULL == (void *)0);

    printf("%d %d %d\n", EDOM, ERANGE, EDOM != ERANGE && EDOM > 0 && ERANGE > 0);
    errno = 0;
    printf("%d\n", errno);

    /* False for seven = 7, but NDEBUG makes it expand to nothing, so the run goes on. */
    assert(seven == 8);
    printf("NDEBUG assert skipped\n");
    check(seven);

    /* Returns twice: 0 at first, which starts dive, then 50 from longjmp, which skips it. */
    r = setjmp(env);
    if (r == 0)
        dive(0);
    printf("longjmp %d %d\n", r, depth);

    /* The double is truncated to 2 and the pointer yields 7: -3 + 100000 + 2 + 7 + 65 = 100071,
       with 'A' as 65 in ASCII. */
    printf("va %ld\n", sum(5, 'i', -3, 'l', 100000L, 'd', 2.75, 'p', &seven, 'i', 'A'));
    return 0;
}

#undef NDEBUG
#include <assert.h>

static void check(int seven)
{
    assert(seven == 7);
    printf("assert passed\n");
}
