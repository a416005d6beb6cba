/* stdlib.h: general utilities. */
#ifndef _STDLIB_H
#define _STDLIB_H

#ifndef _SIZE_T
#define _SIZE_T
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

typedef struct { int quot; int rem; } div_t;
typedef struct { long quot; long rem; } ldiv_t;

extern void  exit(int status);
extern void  abort(void);
extern int   abs(int j);
extern long  labs(long j);
extern int   atoi(const char *s);
extern long  atol(const char *s);
extern long  strtol(const char *s, char **endp, int base);
extern int   rand(void);
extern void  srand(unsigned seed);
extern void  qsort(void *base, size_t n, size_t size,
                   int (*cmp)(const void *, const void *));
extern void *malloc(size_t size);
extern void *calloc(size_t n, size_t size);
extern void *realloc(void *p, size_t size);
extern void  free(void *p);

#endif
