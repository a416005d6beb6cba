/* stdio.h: input and output through the host.  stdin reads the host's
   standard input through port 0 (end of input is EOF); stdout and stderr
   both reach the host's standard output through port 0, unbuffered.  The
   simulator has no files: fopen, freopen and tmpfile give a null pointer,
   remove and rename fail, and the standard streams cannot seek. */
#ifndef _STDIO_H
#define _STDIO_H

#ifndef _SIZE_T
#define _SIZE_T
typedef unsigned size_t;
#endif

#ifndef NULL
#define NULL ((void *)0)
#endif

typedef struct _file {
    int _flags;                 /* end of file, error, a character pushed back */
    int _back;                  /* the character ungetc pushed back */
} FILE;

typedef long fpos_t;

#define _IOFBF          0
#define _IOLBF          1
#define _IONBF          2
#define BUFSIZ          256
#define EOF             (-1)
#define FOPEN_MAX       3
#define FILENAME_MAX    64
#define L_tmpnam        9
#define SEEK_SET        0
#define SEEK_CUR        1
#define SEEK_END        2
#define TMP_MAX         1000

extern FILE _iob[3];
#define stdin  (&_iob[0])
#define stdout (&_iob[1])
#define stderr (&_iob[2])

extern int    remove(const char *filename);
extern int    rename(const char *old, const char *new);
extern FILE  *tmpfile(void);
extern char  *tmpnam(char *s);
extern int    fclose(FILE *stream);
extern int    fflush(FILE *stream);
extern FILE  *fopen(const char *filename, const char *mode);
extern FILE  *freopen(const char *filename, const char *mode, FILE *stream);
extern void   setbuf(FILE *stream, char *buf);
extern int    setvbuf(FILE *stream, char *buf, int mode, size_t size);

/* The argument lists of the v functions are va_list values of stdarg.h
   (a char pointer). */
extern int    fprintf(FILE *stream, const char *format, ...);
extern int    fscanf(FILE *stream, const char *format, ...);
extern int    printf(const char *format, ...);
extern int    scanf(const char *format, ...);
extern int    sprintf(char *s, const char *format, ...);
extern int    sscanf(const char *s, const char *format, ...);
extern int    vfprintf(FILE *stream, const char *format, char *arg);
extern int    vprintf(const char *format, char *arg);
extern int    vsprintf(char *s, const char *format, char *arg);

extern int    fgetc(FILE *stream);
extern char  *fgets(char *s, int n, FILE *stream);
extern int    fputc(int c, FILE *stream);
extern int    fputs(const char *s, FILE *stream);
extern int    getc(FILE *stream);
extern int    getchar(void);
extern char  *gets(char *s);
extern int    putc(int c, FILE *stream);
extern int    putchar(int c);
extern int    puts(const char *s);
extern int    ungetc(int c, FILE *stream);

extern size_t fread(void *ptr, size_t size, size_t nmemb, FILE *stream);
extern size_t fwrite(const void *ptr, size_t size, size_t nmemb, FILE *stream);

extern int    fgetpos(FILE *stream, fpos_t *pos);
extern int    fseek(FILE *stream, long offset, int whence);
extern int    fsetpos(FILE *stream, const fpos_t *pos);
extern long   ftell(FILE *stream);
extern void   rewind(FILE *stream);

extern void   clearerr(FILE *stream);
extern int    feof(FILE *stream);
extern int    ferror(FILE *stream);
extern void   perror(const char *s);

/* The bits of _flags. */
#define _F_EOF  1
#define _F_ERR  2
#define _F_BACK 4

#endif
