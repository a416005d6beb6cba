/* string.h: string and memory functions.  Sizes count 16-bit chars. */
#ifndef _STRING_H
#define _STRING_H

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned size_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

/* The two areas must not overlap; use memmove when they may. */
extern void  *memcpy(void *s1, const void *s2, size_t n);
extern void  *memmove(void *s1, const void *s2, size_t n);
extern char  *strcpy(char *s1, const char *s2);
/* When s2 has n or more chars, no terminating null is written, so the caller must add one before
   using s1 as a string. */
extern char  *strncpy(char *s1, const char *s2, size_t n);
extern char  *strcat(char *s1, const char *s2);
extern char  *strncat(char *s1, const char *s2, size_t n);
/* n counts 16-bit chars, so pass sizeof results unchanged rather than byte counts. */
extern int    memcmp(const void *s1, const void *s2, size_t n);
extern int    strcmp(const char *s1, const char *s2);
extern int    strcoll(const char *s1, const char *s2);
extern int    strncmp(const char *s1, const char *s2, size_t n);
extern size_t strxfrm(char *s1, const char *s2, size_t n);
extern void  *memchr(const void *s, int c, size_t n);
extern char  *strchr(const char *s, int c);
extern size_t strcspn(const char *s1, const char *s2);
extern char  *strpbrk(const char *s1, const char *s2);
extern char  *strrchr(const char *s, int c);
extern size_t strspn(const char *s1, const char *s2);
extern char  *strstr(const char *s1, const char *s2);
/* Modifies s1 and remembers its place between calls; passing null continues the same string, so
   two scans cannot be interleaved. */
extern char  *strtok(char *s1, const char *s2);
extern void  *memset(void *s, int c, size_t n);
extern char  *strerror(int errnum);
extern size_t strlen(const char *s);

#endif
