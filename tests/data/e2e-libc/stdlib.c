/* stdlib.h: strtod and atof rounding decimal text to single precision
   (expected bits: the correctly rounded single, ties to even, as the
   host's strtof gives them, with results below FLT_MIN flushed to zero and
   ERANGE), strtoul and strtol with errno, qsort and bsearch on structures,
   div and ldiv, calloc and realloc, getenv and system, the multibyte
   functions of the C locale, and atexit: the functions run after main
   returns, the last registered first, and main's value is the exit
   status.
   expected exit status: 3 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Checks conversions, sorting, searching, division, allocation and the multibyte functions. The
   two number tables are walked by loops that print only the rows that differ and then a total,
   while the later parts print their results directly. The order matters in two places: people must
   be sorted by name before the bsearch calls, and the exit functions are registered last so that
   their output follows that of main. */
struct fcase {
    const char *text;
    /* The single's bit pattern, so that -0 and infinity are told apart exactly, which comparing
       values or printed text could miss. */
    unsigned long bits;
    /* Characters consumed, with leading white space and sign included; 0 when no number was found
       and end points back at text. */
    int used;
    int err;
};

/* Many rows sit on or beside a rounding tie. 16777217 lies halfway between 16777216 and 16777218
   and goes to the even pattern 4B800000; 16777219 is also a tie but goes up to 4B800002. The tiny
   tail of 16777217.000000001 breaks the tie, giving 4B800001, so digits far to the right must not
   be dropped. */
static const struct fcase fcases[] = {
    { "0.1", 0x3DCCCCCDUL, 3, 0 },
    { "1", 0x3F800000UL, 1, 0 },
    { "3.4028235e38", 0x7F7FFFFFUL, 12, 0 },
    { "3.4028236e38", 0x7F800000UL, 12, ERANGE },
    { "3.40282356779733661637539395458142568448e38", 0x7F800000UL, 43, ERANGE },
    { "3.40282356779733661637539395458142568447e38", 0x7F7FFFFFUL, 43, 0 },
    { "1.17549435e-38", 0x00800000UL, 14, 0 },
    { "1.1754942e-38", 0x00000000UL, 13, ERANGE },
    { "1e-39", 0x00000000UL, 5, ERANGE },
    { "16777217", 0x4B800000UL, 8, 0 },
    { "16777219", 0x4B800002UL, 8, 0 },
    { "16777217.000000001", 0x4B800001UL, 18, 0 },
    { "0.3", 0x3E99999AUL, 3, 0 },
    { "-0", 0x80000000UL, 2, 0 },
    { "1e38", 0x7E967699UL, 4, 0 },
    { "123456789", 0x4CEB79A3UL, 9, 0 },
    { "1.00000005960464477539062500", 0x3F800000UL, 28, 0 },
    { "1.000000059604644775390625001", 0x3F800001UL, 29, 0 },
    { "0.000000000000000000000000000000000000011754943508222875079687365372222456778186655567720875215087517062784172594547271728515625",
      0x00800000UL, 128, 0 },
    { "  +1.5e+3xyz", 0x44BB8000UL, 9, 0 },
    { "1e", 0x3F800000UL, 1, 0 },
    { "1e+", 0x3F800000UL, 1, 0 },
    { "-.e1", 0x00000000UL, 0, 0 },
    { "  .5", 0x3F000000UL, 4, 0 },
    { "4e38", 0x7F800000UL, 4, ERANGE },
    { "-1e-45", 0x80000000UL, 6, ERANGE },
    { "00000000000000000000000000000000001.5", 0x3FC00000UL, 37, 0 },
    { "1234567890123456789012345678901234567890e-30", 0x4E932C06UL, 44, 0 },
    { "7.038531e-26", 0x15AE43FDUL, 12, 0 },
    { "", 0x00000000UL, 0, 0 }
};

struct ucase {
    const char *text;
    int base;
    unsigned long value;
    int used;
    int err;
};

/* The range is checked on the digits before the sign is applied: -4294967295 fits and wraps to 1
   without an error, but -4294967296 does not fit and gives the maximum with ERANGE. "0x" with no
   digit after it uses only the 0, and base 1 is not valid, so nothing is consumed. */
static const struct ucase ucases[] = {
    { "-1", 10, 4294967295UL, 2, 0 },
    { "4294967295", 10, 4294967295UL, 10, 0 },
    { "4294967296", 10, 4294967295UL, 10, ERANGE },
    { "-4294967296", 0, 4294967295UL, 11, ERANGE },
    { "-4294967295", 10, 1UL, 11, 0 },
    { "0x", 16, 0UL, 1, 0 },
    { " 0xffffFFFF", 0, 4294967295UL, 11, 0 },
    { "  077", 0, 63UL, 5, 0 },
    { "z", 36, 35UL, 1, 0 },
    { "12", 1, 0UL, 0, 0 },
    { "-0", 8, 0UL, 2, 0 },
    { "+", 10, 0UL, 0, 0 },
    { "11111111111111111111111111111111", 2, 4294967295UL, 32, 0 },
    { "100000000000000000000000000000000", 2, 4294967295UL, 33, ERANGE }
};

struct person {
    char name[8];
    int age;
    long id;
};

/* ali and eve have the same age, which makes the second key of by_age_down matter. */
static struct person people[6] = {
    { "mona", 41, 70001L },
    { "ali", 29, 123456L },
    { "zoe", 35, -5L },
    { "bob", 52, 99999L },
    { "eve", 29, 2L },
    { "kim", 18, 1000000L }
};

static int by_name(const void *a, const void *b)
{
    return strcmp(((const struct person *)a)->name, ((const struct person *)b)->name);
}

/* Older people sort first, so the signs are reversed. qsort promises no order for equal elements;
   comparing names on equal ages makes the output fixed: bob, mona, zoe, ali, eve, kim. */
static int by_age_down(const void *a, const void *b)
{
    const struct person *x = (const struct person *)a;
    const struct person *y = (const struct person *)b;

    if (x->age != y->age)
        return x->age > y->age ? -1 : 1;
    return strcmp(x->name, y->name);
}

/* bsearch passes the key first and the element second, so the key can be a plain string and not a
   struct person. Its order must agree with by_name. */
static int key_name(const void *k, const void *e)
{
    return strcmp((const char *)k, ((const struct person *)e)->name);
}

static void at1(void) { printf("atexit 1\n"); }
static void at2(void) { printf("atexit 2\n"); }
static void at3(void) { printf("atexit 3\n"); }

int main(void)
{
    /* Reading u after storing f gives the bits of the single; this relies on unsigned long being
       32 bits wide. */
    union { float f; unsigned long u; } v;
    char *end;
    const char *t;
    int i;
    int bad = 0;
    unsigned long ul;
    long l;
    div_t d;
    ldiv_t ld;
    struct person *p;
    char *q;
    char mb[4];
    wchar_t wc;
    wchar_t ws[6];

    for (i = 0; i < (int)(sizeof fcases / sizeof fcases[0]); ++i) {
        /* Cleared for each row, since a successful strtod leaves errno alone and an earlier ERANGE
           would remain. */
        errno = 0;
        t = fcases[i].text;
        v.f = (float)strtod(t, &end);
        if (v.u != fcases[i].bits || (int)((const char *)end - t) != fcases[i].used
            || errno != fcases[i].err) {
            printf("strtod %d: %08lX %d %d\n", i, v.u, (int)((const char *)end - t), errno);
            ++bad;
        }
    }
    printf("strtod: %d wrong of %d\n", bad, i);
    v.f = (float)atof("  -2.5e-1junk");
    printf("atof %08lX %g\n", v.u, atof("1e3"));

    bad = 0;
    for (i = 0; i < (int)(sizeof ucases / sizeof ucases[0]); ++i) {
        errno = 0;
        t = ucases[i].text;
        ul = strtoul(t, &end, ucases[i].base);
        if (ul != ucases[i].value || (int)((const char *)end - t) != ucases[i].used
            || errno != ucases[i].err) {
            printf("strtoul %d: %lu %d %d\n", i, ul, (int)((const char *)end - t), errno);
            ++bad;
        }
    }
    printf("strtoul: %d wrong of %d\n", bad, i);
    errno = 0;
    /* One below the smallest 32-bit long: the result is clamped to -2147483648, and end still
       moves past all the digits, so *end is 0. */
    l = strtol("-2147483649", &end, 10);
    printf("strtol %ld %d %d\n", l, errno, *end);
    errno = 0;
    ul = strtoul("123", (char **)NULL, 10);
    printf("strtoul %lu %d\n", ul, errno);

    qsort(people, 6, sizeof people[0], by_name);
    for (i = 0; i < 6; ++i)
        printf(" %s/%d/%ld", people[i].name, people[i].age, people[i].id);
    printf("\n");
    for (i = 0; i < 4; ++i) {
        static const char *keys[4] = { "ali", "zoe", "kim", "max" };
        /* In name order ali is at 0, kim at 3 and zoe at 5; max is absent and gives a null
           pointer. */
        p = (struct person *)bsearch(keys[i], people, 6, sizeof people[0], key_name);
        if (p == NULL)
            printf(" %s:none", keys[i]);
        else
            printf(" %s:%d", keys[i], (int)(p - people));
    }
    p = (struct person *)bsearch("ali", people, 0, sizeof people[0], key_name);
    printf(" empty:%d\n", p == NULL);
    qsort(people, 6, sizeof people[0], by_age_down);
    for (i = 0; i < 6; ++i)
        printf(" %s", people[i].name);
    printf("\n");

    /* The quotient is cut towards zero and the remainder takes the sign of the dividend: 7 / -2 is
       -3 rest 1, -7 / 2 is -3 rest -1. */
    d = div(7, -2);
    printf("div %d %d", d.quot, d.rem);
    d = div(-7, 2);
    printf(" %d %d", d.quot, d.rem);
    /* Written as a subtraction because 32768 alone does not fit a 16-bit int. */
    d = div(-32767 - 1, 1);
    printf(" %d %d", d.quot, d.rem);
    ld = ldiv(-100000L, 7L);
    printf(" ldiv %ld %ld", ld.quot, ld.rem);
    ld = ldiv(2147483647L, -65536L);
    printf(" %ld %ld\n", ld.quot, ld.rem);

    q = (char *)calloc(5, 3);
    bad = 0;
    for (i = 0; i < 15; ++i)
        if (q[i] != 0)
            ++bad;
    strcpy(q, "calloc");
    q = (char *)realloc(q, 200);
    printf("%s %d", q, bad);
    q = (char *)realloc(q, 4);
    /* Shrinking to four bytes keeps "call" but loses the terminator, so one is stored before q is
       printed as "cal". */
    q[3] = '\0';
    printf(" %s", q);
    free(q);
    q = (char *)realloc(NULL, 10);
    /* 300 * 300 is 90000, more than a 16-bit size_t can hold; calloc must refuse it and not
       allocate the wrapped 24464 bytes. */
    printf(" %d %d %d\n", q != NULL, calloc(300, 300) == NULL, calloc(0, 5) == NULL);

    printf("getenv %d system %d %d\n", getenv("PATH") == NULL, system(NULL), system("ls") != 0);

    printf("mb %d %d %d %d", MB_CUR_MAX, mblen(NULL, 0), mblen("a", 1), mblen("", 1));
    printf(" %d", mblen("a", 0));
    i = mbtowc(&wc, "b", 1);
    printf(" %d %c", i, wc);
    i = wctomb(mb, 'c');
    printf(" %d %c %d", i, mb[0], wctomb(NULL, 'c'));
    i = (int)mbstowcs(ws, "hi", 6);
    printf(" %d %c%c%d", i, ws[0], ws[1], ws[2]);
    /* The limit of 2 leaves no room for a terminator, so mb is printed by character. */
    i = (int)wcstombs(mb, ws, 2);
    printf(" %d %c%c\n", i, mb[0], mb[1]);

    i = atexit(at1);
    i += atexit(at2);
    i += atexit(at3);
    printf("atexit %d\n", i);
    printf("main returns\n");
    return 3;
}
