/* Compound division and remainder of bit-fields: a field narrower than a
   word promotes to int (an unsigned one too), so it divides signed unless
   the divisor is unsigned; a 16-bit unsigned field promotes to unsigned
   int and divides unsigned. The value of the assignment is the value the
   field holds afterwards. */
#include <stdio.h>

struct t {
    unsigned lo : 4;
    unsigned d : 3;
    unsigned hi : 9;
    unsigned e : 15;
    unsigned f : 16;
    int g : 5;
} s;

int k = -1, k3 = -3;
unsigned u2 = 2, umax = 65535u;
long lk = -1L;

int main(void)
{
    int i;
    unsigned v;

    s.lo = 9;
    s.hi = 300;

    /* 3 bits: divisor from a variable */
    s.d = 3;
    i = s.d /= k;
    printf("a %d %u\n", i, s.d);
    s.d = 6;
    s.d /= k3;
    printf("b %u\n", s.d);
    s.d = 7;
    i = s.d %= k3;
    printf("c %d %u\n", i, s.d);
    s.d = 7;
    s.d %= k3;
    printf("d %u\n", s.d);

    /* 3 bits: constant divisor */
    s.d = 3;
    i = s.d /= -1;
    printf("e %d %u\n", i, s.d);
    s.d = 6;
    s.d /= -2;
    printf("f %u\n", s.d);
    s.d = 7;
    i = s.d %= -4;
    printf("g %d %u\n", i, s.d);
    s.d = 6;
    s.d %= -4;
    printf("h %u\n", s.d);

    /* 3 bits: an unsigned or a long divisor */
    s.d = 3;
    i = s.d /= umax;
    printf("i %d %u\n", i, s.d);
    s.d = 7;
    s.d /= u2;
    printf("j %u\n", s.d);
    s.d = 3;
    s.d /= lk;
    printf("l %u\n", s.d);
    printf("m %u %u\n", s.lo, s.hi);

    /* 15 bits: still int */
    s.e = 20000;
    i = s.e /= k;
    printf("n %d %u\n", i, s.e);
    s.e = 20000;
    s.e %= k3;
    printf("o %u\n", s.e);
    s.e = 32767;
    s.e /= -1;
    printf("p %u\n", s.e);
    s.e = 100;
    i = s.e %= -7;
    printf("q %d %u\n", i, s.e);

    /* 16 bits: unsigned int */
    s.f = 20000;
    v = s.f /= k;
    printf("r %u %u\n", v, s.f);
    s.f = 65535u;
    s.f /= k;
    printf("s %u\n", s.f);
    s.f = 65535u;
    v = s.f %= k3;
    printf("t %u %u\n", v, s.f);
    s.f = 40000u;
    s.f /= -2;
    printf("u %u\n", s.f);
    s.f = 40000u;
    v = s.f %= -2;
    printf("v %u %u\n", v, s.f);

    /* a signed field */
    s.g = 7;
    i = s.g /= k;
    printf("w %d %d\n", i, s.g);
    s.g = -7;
    i = s.g %= 4;
    printf("x %d %d\n", i, s.g);
    s.g = -7;
    i = s.g /= u2;
    printf("y %d %d\n", i, s.g);
    printf("z %u %u\n", s.lo, s.hi);
    return 0;
}
