/* Variable arguments: a count followed by ints, a list ended by a zero,
   longs and pointers mixed by a format of our own, and a va_list handed on
   to a second function. */
#include <stdarg.h>
#include "out.h"

static int sum_n(int n, ...)
{
    va_list ap;
    int s = 0;

    va_start(ap, n);
    while (n-- > 0)
        s += va_arg(ap, int);
    va_end(ap);
    return s;
}

static long until_zero(long first, ...)
{
    va_list ap;
    long s = first, v;

    va_start(ap, first);
    while ((v = va_arg(ap, long)) != 0)
        s = s * 10 + v;
    va_end(ap);
    return s;
}

/* i: int, l: long, s: string, c: character */
static void vformat(const char *fmt, va_list ap)
{
    for (; *fmt; fmt++) {
        switch (*fmt) {
        case 'i': put_int(va_arg(ap, int)); break;
        case 'l': put_long(va_arg(ap, long)); break;
        case 's': put_str(va_arg(ap, char *)); break;
        case 'c': putchar(va_arg(ap, int)); break;
        default: putchar(*fmt);
        }
    }
}

static void format(const char *fmt, ...)
{
    va_list ap;

    va_start(ap, fmt);
    vformat(fmt, ap);
    va_end(ap);
}

static int count_to(int last, ...)
{
    va_list ap;
    int n = 0;

    va_start(ap, last);
    while (va_arg(ap, int) != last)
        n++;
    va_end(ap);
    return n;
}

int main(void)
{
    show("sum0", sum_n(0));
    show("sum1", sum_n(1, 42));
    show("sum5", sum_n(5, 1, -2, 300, -4000, 5));
    show("until", until_zero(1L, 2L, 3L, 4L, 0L));
    show("until big", until_zero(100000L, 5L, 0L, 7L));
    format("[i|l|s|c]\n", -123, 70000L, "text", 'Z');
    format("l+i=l\n", -1L, 1, 0L);
    format("ss\n", "ab", "cd");
    show("count", count_to(-1, 5, 6, 7, 8, -1, 9));
    return 0;
}
