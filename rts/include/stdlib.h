/* stdlib.h: general utilities. */
#ifndef _STDLIB_H
#define _STDLIB_H

#ifndef _SIZE_T
#define _SIZE_T
/* The _SIZE_T guard is shared with the other headers that define size_t, so any mix of them
   declares it just once. */
typedef unsigned size_t;
#endif

#ifndef _WCHAR_T
#define _WCHAR_T
typedef char wchar_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX     32767
/* A multibyte character is a single char here, which is why wchar_t can be plain char. */
#define MB_CUR_MAX   1

/* The parts satisfy quot * denom + rem == numer with quot truncated toward zero: -7 by 2 gives -3
   and -1. */
typedef struct { int quot; int rem; } div_t;
typedef struct { long quot; long rem; } ldiv_t;

extern double        atof(const char *nptr);
extern int           atoi(const char *nptr);
extern long          atol(const char *nptr);
extern double        strtod(const char *nptr, char **endptr);
extern long          strtol(const char *nptr, char **endptr, int base);
extern unsigned long strtoul(const char *nptr, char **endptr, int base);
extern int           rand(void);
extern void          srand(unsigned seed);
extern void         *calloc(size_t nmemb, size_t size);
extern void          free(void *ptr);
/* Sizes count 16-bit words, as sizeof does, so malloc(sizeof(long)) asks for 2, not 4. */
extern void         *malloc(size_t size);
/* On failure the old block stays allocated, so keep its pointer until the result is known to be
   non-null. */
extern void         *realloc(void *ptr, size_t size);
extern void          abort(void);
/* The table holds 32 entries; check for a nonzero result, which means func was not registered. */
extern int           atexit(void (*func)(void));
extern void          exit(int status);
extern char         *getenv(const char *name);
extern int           system(const char *string);
/* The array must already be sorted in the order compar defines, or an element that is present can
   be missed. */
extern void         *bsearch(const void *key, const void *base, size_t nmemb,
                             size_t size, int (*compar)(const void *, const void *));
extern void          qsort(void *base, size_t nmemb, size_t size,
                           int (*compar)(const void *, const void *));
extern int           abs(int j);
extern div_t         div(int numer, int denom);
extern long          labs(long j);
extern ldiv_t        ldiv(long numer, long denom);
extern int           mblen(const char *s, size_t n);
extern int           mbtowc(wchar_t *pwc, const char *s, size_t n);
extern int           wctomb(char *s, wchar_t wchar);
extern size_t        mbstowcs(wchar_t *pwcs, const char *s, size_t n);
extern size_t        wcstombs(char *s, const wchar_t *pwcs, size_t n);

#endif
