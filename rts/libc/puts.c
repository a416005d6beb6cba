/* puts.c: writes a string and a newline to the host's standard output. */
extern int putchar(int c);

int puts(const char *s)
{
    while (*s != '\0') {
        putchar(*s);
        ++s;
    }
    putchar('\n');
    return 0;
}
