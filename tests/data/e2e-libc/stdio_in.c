/* Reading the standard input (stdio_in.stdin): fgets in pieces, getchar
   and one ungetc, scanf leaving the new-line behind, getc, fread, gets,
   a conversion that meets the end of the input, then the end itself:
   EOF from every reader, feof set (ungetc and clearerr clear it), and the
   error indicator of stdout after a read from it. */
#include <stdio.h>

int main(void)
{
    char buf[16];
    char line[40];
    char *p;
    char *q;
    int c, c2, r, r2, a, n;
    long l;
    float f;
    size_t k;

    p = fgets(buf, 6, stdin);
    printf("1 [%s] %d\n", buf, p == buf);
    fgets(buf, 6, stdin);
    printf("2 [%s]\n", buf);
    fgets(buf, 6, stdin);
    printf("3 [%s]\n", buf);

    c = getchar();
    r = ungetc(c, stdin);
    r2 = ungetc('y', stdin);
    c2 = getchar();
    printf("4 %c %c %d %c\n", c, r, r2, c2);

    r = scanf("%d %d %f", &a, &n, &f);
    printf("5 %d %d %d %g\n", r, a, n, f);
    c = getc(stdin);
    printf("6 %d\n", c);
    k = fread(buf, 1, 4, stdin);
    printf("7 %u %c%c%c%c\n", k, buf[0], buf[1], buf[2], buf[3] == '\n' ? '|' : '?');
    p = gets(line);
    printf("8 [%s] %d\n", line, p == line);

    r = scanf("%3d", &a);
    r2 = scanf("%ld%n", &l, &n);
    printf("9 %d %d %d %ld %d %d\n", r, a, r2, l, n, feof(stdin));

    c = getchar();
    r = scanf("%d", &a);
    p = fgets(buf, 6, stdin);
    q = gets(line);
    printf("10 %d %d %d %d %d %d\n", c, feof(stdin), r, p == NULL, q == NULL, ferror(stdin));

    r = ungetc('Z', stdin);
    n = feof(stdin);
    c = getchar();
    c2 = getchar();
    printf("11 %d %d %d %d\n", r, n, c, c2);

    clearerr(stdin);
    n = feof(stdin);
    c = getchar();
    printf("12 %d %d %d\n", n, c, feof(stdin));

    c = fgetc(stdout);
    n = ferror(stdout);
    clearerr(stdout);
    printf("13 %d %d %d\n", c, n, ferror(stdout));

    k = fread(buf, 2, 3, stdin);
    printf("14 %u\n", k);
    return 0;
}
