/* A volatile access whose value nobody takes is still made: on version
   70, where data word 50h is I/O port 0, a volatile word read there as a
   statement takes a byte of standard input (through a pointer and as an
   element). Other volatile reads as statements leave the values as they
   are, and a stepped one steps its pointer. */
#include <stdio.h>

ioport int port0;
volatile int va[3] = {1, 2, 3};
struct S {
    int a;
    volatile int b;
} s = {4, 5};

int main(void)
{
    int c1, c2, c3 = 'x';
    volatile int *p = va;
    c1 = port0;
#ifdef _VRXQ70
    {
        volatile int *in = (volatile int *)0x50;
        *in;
        in[0];
        c2 = *in;
    }
#else
    c2 = 'd';
#endif
    *p++;
    va[1];
    s.b;
    printf("%c %c %d %d %d\n", c1, c2, (int)(p - va), va[1] + s.b, c3);
    return 0;
}
