/* stdio.h, output and the file functions: fputc, putc, fputs, fwrite to
   stdout and stderr (both the host's standard output), the v functions
   through a variadic wrapper, printf's %n, perror; fopen, freopen,
   tmpfile, remove and rename fail with errno ENOENT, the standard streams
   cannot seek (ESPIPE), tmpnam gives distinct names, writing to stdin
   fails and sets its error indicator. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Calls the output and file functions of stdio and prints their return values, error indicators
   and errno as numbered rows. Three variadic wrappers hand their arguments to vfprintf, vprintf
   and vsprintf and pass the character count back to main. Before a call that should fail main
   clears errno, and it copies the result to r2 when another call follows before the print. */
static int say(FILE *f, const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

/* Returns vprintf's count, which includes the new-line: the call in main gives 9, five for the
   padded number, then the bar, "ff" and the new-line. */
static int say_out(const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = vprintf(fmt, ap);
    va_end(ap);
    return n;
}

/* The caller must supply a buffer large enough for the text and its terminator, since vsprintf has
   no limit; main's text takes 19 characters of 40. */
static int format(char *s, const char *fmt, ...)
{
    va_list ap;
    int n;

    va_start(ap, fmt);
    n = vsprintf(s, fmt, ap);
    va_end(ap);
    return n;
}

int main(void)
{
    char buf[40];
    char name1[L_tmpnam];
    char *name2;
    int r, r2, n1, n2;
    long n3;
    size_t k;
    fpos_t pos;
    FILE *f;

    r = fputc('A', stdout);
    r2 = putc('B', stderr);
    fputc('\n', stdout);
    printf("1 %d %d\n", r, r2);
    r = fputs("out ", stdout);
    r2 = fputs("err\n", stderr);
    printf("2 %d %d\n", r, r2);
    /* fwrite counts whole items, not bytes: three items of two bytes return 3. */
    k = fwrite("abcdef", 2, 3, stdout);
    r = (int)fwrite("xyz", 1, 0, stdout);
    printf(" 3 %u %d\n", k, r);

    r = say(stderr, "%s-%d-%ld-%c|", "v", -5, 70000L, 'q');
    r2 = say_out("%5.1f|%x\n", 2.25, 255);
    printf("4 %d %d\n", r, r2);
    r = format(buf, "%03d:%-4s:%lu", 7, "ab", 4000000000UL);
    printf("5 %d [%s]\n", r, buf);
    /* Each %n stores the count up to its own place, so n1 is 3 and n3 is 5. */
    printf("abc%nde%lnf\n", &n1, &n3);
    n2 = sprintf(buf, "%d%n", 12345, &r);
    printf("6 %d %ld %d %d\n", n1, n3, n2, r);

    errno = 0;
    f = fopen("data.txt", "r");
    printf("7 %d %d", f == NULL, errno);
    errno = 0;
    f = fopen("new.txt", "w");
    printf(" %d %d", f == NULL, errno);
    errno = 0;
    f = freopen("x", "r", stdin);
    printf(" %d %d", f == NULL, errno);
    errno = 0;
    f = tmpfile();
    printf(" %d %d\n", f == NULL, errno);
    perror("fopen");
    errno = EDOM;
    perror("");
    errno = 0;
    perror(NULL);

    errno = 0;
    r = remove("a");
    /* Saved here because errno is cleared and set again for rename. */
    r2 = errno;
    errno = 0;
    n1 = rename("a", "b");
    printf("8 %d %d %d %d\n", r != 0, r2, n1 != 0, errno);

    errno = 0;
    r = fseek(stdin, 0L, SEEK_SET);
    r2 = errno;
    errno = 0;
    n3 = ftell(stdout);
    printf("9 %d %d %ld %d", r != 0, r2, n3, errno);
    errno = 0;
    r = fgetpos(stdout, &pos);
    printf(" %d %d", r != 0, errno);
    errno = 0;
    r = fsetpos(stdout, &pos);
    printf(" %d %d\n", r != 0, errno);

    r = fputc('x', stdin);
    n1 = ferror(stdin);
    /* rewind clears the error indicator as well as moving the position, so n2 is read after it to
       compare with n1. */
    rewind(stdin);
    n2 = ferror(stdin);
    r2 = fputs("no", stdin);
    printf("10 %d %d %d %d", r, n1, n2, r2);
    printf(" %d %d\n", fprintf(stdin, "x") < 0, ferror(stdin));
    clearerr(stdin);

    tmpnam(name1);
    name2 = tmpnam(NULL);
    printf("11 %s %s %d %d\n", name1, name2, strcmp(name1, name2) != 0, (int)strlen(name2) < L_tmpnam);

    r = setvbuf(stdout, NULL, _IOFBF, BUFSIZ);
    /* 99 is none of the buffering modes, so a nonzero result is expected. */
    r2 = setvbuf(stdout, NULL, 99, BUFSIZ);
    setbuf(stdout, NULL);
    printf("12 %d %d %d %d %d\n", r, r2 != 0, fflush(stdout), fflush(NULL), fclose(stderr));
    fputs("13 stderr still writes\n", stderr);
    return 0;
}
