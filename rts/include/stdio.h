/* stdio.h: output to the host.  stdout and stderr both reach the host's
   standard output through port 0. */
#ifndef _STDIO_H
#define _STDIO_H

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned size_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

#define EOF (-1)

typedef struct _file {
    int _fd;
} FILE;

extern FILE _iob[2];
#define stdout (&_iob[0])
#define stderr (&_iob[1])

/* The argument lists of vprintf and vsprintf are va_list values of
   stdarg.h (a char pointer). */
extern int putchar(int c);
extern int puts(const char *s);
extern int printf(const char *fmt, ...);
extern int fprintf(FILE *f, const char *fmt, ...);
extern int sprintf(char *s, const char *fmt, ...);
extern int vprintf(const char *fmt, char *ap);
extern int vsprintf(char *s, const char *fmt, char *ap);

#endif
