/* switch of both kinds: a dense range (a jump table) and sparse values (a
   chain of compares), with fall-through, default, negative and character
   cases, a switch on a long, nested switches, and break out of a loop. */
#include "out.h"

static int dense(int v)
{
    switch (v) {
    case 0: return 100;
    case 1: return 101;
    case 2:
    case 3: return 123;
    case 4: v += 10;            /* falls through */
    case 5: return v * 2;
    case 6: return -6;
    case 7: return 7007;
    case 8: break;
    case 9: return 9;
    default: return -1;
    }
    return 88;
}

static int sparse(int v)
{
    switch (v) {
    case -1000: return 1;
    case -1: return 2;
    case 7: return 3;
    case 300: return 4;
    case 4096: return 5;
    case 32767: return 6;
    case -32768: return 7;
    }
    return 0;
}

static int letters(const char *s)
{
    int vowels = 0, digits = 0, other = 0;
    for (; *s; s++) {
        switch (*s) {
        case 'a': case 'e': case 'i': case 'o': case 'u':
            vowels++;
            break;
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            digits++;
            break;
        default:
            other++;
        }
    }
    return vowels * 100 + digits * 10 + other;
}

static int on_long(long v)
{
    switch (v) {
    case 0L: return 0;
    case 65536L: return 1;
    case -70000L: return 2;
    case 2000000000L: return 3;
    default: return 9;
    }
}

static int nested(int a, int b)
{
    switch (a) {
    case 1:
        switch (b) {
        case 1: return 11;
        case 2: return 12;
        }
        return 10;
    case 2:
        return 20 + b;
    default:
        return -a;
    }
}

int main(void)
{
    int i, n;

    for (i = -2; i <= 11; i++) {
        put_int(dense(i));
        putchar(i < 11 ? ' ' : '\n');
    }
    show("sparse-1000", sparse(-1000));
    show("sparse-1", sparse(-1));
    show("sparse7", sparse(7));
    show("sparse8", sparse(8));
    show("sparse300", sparse(300));
    show("sparse4096", sparse(4096));
    show("sparse32767", sparse(32767));
    show("sparse-32768", sparse(-32767 - 1));
    show("sparse0", sparse(0));
    show("letters", letters("a quick 42 brown fox 7"));
    show("long0", on_long(0L));
    show("long65536", on_long(65536L));
    show("long-70000", on_long(-70000L));
    show("long2e9", on_long(2000000000L));
    show("long1", on_long(1L));
    show("long65537", on_long(65537L));
    show("nested11", nested(1, 1));
    show("nested13", nested(1, 3));
    show("nested25", nested(2, 5));
    show("nested9", nested(9, 0));
    n = 0;
    for (i = 0; i < 100; i++) {
        switch (i % 4) {
        case 0: n += 1; continue;
        case 1: n += 10; break;
        default: n += 100;
        }
        if (n > 1000)
            break;
    }
    show("loop i", i);
    show("loop n", n);
    return 0;
}
