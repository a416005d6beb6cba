/* Calls that the optimizer finds unreachable and the code generator drops
   take the ".globl" of their function with them: a library function named
   only there is not declared, so the assembler does not stop on it. */
#include <stdio.h>

int i = 0, j = 0;

static int globals_zero(void)
{
    if (i != 0 || j != 0) printf("bad globals\n");
    return 1;
}

static int locals_zero(void)
{
    int k = 0, m = 0;
    if (k != 0 || m != 0) fputs("bad locals\n", stdout);
    return 2;
}

static int constant_false(void)
{
    if (0) putchar('!');
    return 3;
}

static int later_function(int a)
{
    int k = 0, m = 0;
    if (k != 0 || m != 0) a = sprintf((char *)0, "%d", a);
    return a + 1;
}

int main(void)
{
    int s = globals_zero() + locals_zero() + constant_false() + later_function(3);
    puts("ok");
    printf("%d\n", s);
    return 0;
}
