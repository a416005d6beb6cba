#include <stdio.h>

/* Calls through a block-scope declaration of the function itself. */
int seven(void) { return 7; }
static int eight(void) { return 8; }

/* Functions called only from operands that are not evaluated. */
static int calls;
static int two(void) { calls++; return 2; }
static int three(void) { calls += 10; return 3; }
static int four(void) { calls += 100; return 4; }
static int five(void) { calls += 1000; return 5; }
static int add(int v) { return v + 1; }

int main(void)
{
    int seven(void);
    int x = 0, y = 1, k, l, m, n;

    printf("%d\n", seven());
    {
        extern int eight(void);
        printf("%d\n", eight() + seven());
    }

    k = x && add(two());
    l = y || add(three());
    m = x ? add(four()) : 9;
    n = y ? 6 : add(five());
    printf("%d %d %d %d %d\n", k, l, m, n, calls);
    return 0;
}
