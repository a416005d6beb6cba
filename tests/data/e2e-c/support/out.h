/* out.h: what the test programs print with, built on putchar alone so that
   the same source runs on the target and on the host. Every routine is
   static: a program compiles the ones it uses with itself. They are written
   with plain statements (no increments used as values), so that a program
   that avoids a construct tests without it. */
#ifndef OUT_H
#define OUT_H

int putchar(int c);

static void put_str(const char *s)
{
    while (*s != '\0') {
        putchar(*s);
        s++;
    }
}

static void put_ulong(unsigned long v)
{
    char digits[12];
    int n = 0;

    do {
        digits[n] = (char)('0' + (int)(v % 10));
        n++;
        v = v / 10;
    } while (v != 0);
    while (n > 0) {
        n--;
        putchar(digits[n]);
    }
}

static void put_long(long v)
{
    if (v < 0) {
        putchar('-');
        put_ulong(0UL - (unsigned long)v);
    } else {
        put_ulong((unsigned long)v);
    }
}

static void put_int(int v)
{
    put_long((long)v);
}

static void put_uint(unsigned v)
{
    put_ulong((unsigned long)v);
}

/* The low 4 * n bits of v as n hexadecimal digits. */
static void put_hex(unsigned long v, int n)
{
    while (n > 0) {
        n--;
        putchar("0123456789abcdef"[(int)((v >> (4 * n)) & 15)]);
    }
}

/* A label, a value and a newline: "name=value". */
static void show(const char *name, long v)
{
    put_str(name);
    putchar('=');
    put_long(v);
    putchar('\n');
}

#endif
