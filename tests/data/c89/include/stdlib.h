/*
 * Declares allocation, conversion, random number, exit and sorting functions, guarding NULL and
 * size_t because stdio.h defines them too.
 */
#ifndef _STDLIB_H
#define _STDLIB_H
#ifndef NULL
#define NULL ((void *)0)
#endif
#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned size_t;
#endif
void *malloc(size_t n);
void free(void *p);
int atoi(const char *s);
int abs(int x);
long labs(long x);
int rand(void);
void srand(unsigned seed);
void exit(int status);
void qsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *));
#endif
