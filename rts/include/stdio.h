/* stdio.h: output to the host.  stdout and stderr both reach the host's
   standard output through port 0. */
#ifndef _STDIO_H
#define _STDIO_H

#include <stdarg.h>

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned size_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

#define EOF (-1)

typedef struct _file { int _fd; } FILE;

extern FILE _iob[2];
#define stdout (&_iob[0])
#define stderr (&_iob[1])

extern int putchar(int c);
extern int puts(const char *s);
extern int fputc(int c, FILE *f);
extern int fputs(const char *s, FILE *f);
extern int printf(const char *fmt, ...);
extern int fprintf(FILE *f, const char *fmt, ...);
extern int sprintf(char *s, const char *fmt, ...);
extern int vprintf(const char *fmt, va_list ap);
extern int vfprintf(FILE *f, const char *fmt, va_list ap);
extern int vsprintf(char *s, const char *fmt, va_list ap);

#define putc(c, f) fputc(c, f)

#endif
