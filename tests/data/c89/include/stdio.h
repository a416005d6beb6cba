/* Stand-in declarations for the test programs. */
#ifndef _STDIO_H
#define _STDIO_H
#define NULL ((void *)0)
#define EOF (-1)
#ifndef _SIZE_T
#define _SIZE_T
/* The _SIZE_T guard is shared with stdlib.h and string.h, so including several of them defines
   size_t once, as C89 requires. */
typedef unsigned size_t;
#endif
typedef struct _file { int fd; char *buf; int left; } FILE;
extern FILE *stdin, *stdout, *stderr;
int printf(const char *fmt, ...);
int fprintf(FILE *f, const char *fmt, ...);
int sprintf(char *s, const char *fmt, ...);
int getchar(void);
int putchar(int c);
int puts(const char *s);
char *fgets(char *s, int n, FILE *f);
#endif
