/* greeting.c: prints a greeting on the simulator's output and returns 0. */
#include <stdio.h>

static const char message[] = "Hello from the VRX chain!\n";

int main(void)
{
    const char *p;

    for (p = message; *p != '\0'; ++p)
        putchar(*p);
    return 0;
}
