/* Static functions under symbolic debugging at every level: one inlined
   into its only caller and dropped, one recursive, one reached through a
   pointer, one with a static local, one declared before its definition. */
#include <stdio.h>

static int later(int x);

static int square(int x) { return x * x; }
static int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
static int twice(int x) { return 2 * x; }
static int (*indirect)(int) = twice;
static int counter(void) { static int n; return ++n; }

int main(void)
{
    int a = square(7);
    int b = fact(6);
    int c = indirect(-21);
    int d;
    counter();
    d = counter();
    printf("%d %d %d %d %d\n", a, b, c, d, later(a));
    return 0;
}

static int later(int x) { return x - 50; }
