/* Compound division and remainder whose divisor is cast: the cast gives the
   divisor its type, so (unsigned)k divides a narrow unsigned bit-field
   (which promotes to int) unsigned, while a plain int divisor divides
   signed. A plain int destination divided by a value cast to int divides
   signed. The field keeps the low bits of the quotient. */
#include <stdio.h>

struct t {
    unsigned lo : 4;
    unsigned d : 3;
    unsigned hi : 9;
} s;

int k = -1, k3 = -3;
unsigned u2 = 2;

int main(void)
{
    int i, a;

    s.lo = 9;
    s.hi = 300;

    /* 3 / 65535u is 0; 3 / -1 is -3, 5 in three bits */
    s.d = 3;
    s.d /= (unsigned)k;
    printf("a %u\n", s.d);
    s.d = 3;
    s.d /= k;
    printf("b %u\n", s.d);
    s.d = 3;
    i = s.d /= (unsigned)k;
    printf("c %d %u\n", i, s.d);
    /* 7 % 65535u is 7; 7 % -3 is 1 */
    s.d = 7;
    s.d %= (unsigned)k;
    printf("d %u\n", s.d);
    s.d = 7;
    i = s.d %= (unsigned)k3;
    printf("e %d %u\n", i, s.d);
    s.d = 7;
    s.d %= k3;
    printf("f %u\n", s.d);
    /* unsigned constants */
    s.d = 7;
    s.d /= 2u;
    printf("g %u\n", s.d);
    s.d = 6;
    s.d /= 65535u;
    printf("h %u\n", s.d);
    s.d = 6;
    s.d %= 65533u;
    printf("i %u\n", s.d);
    s.d = 6;
    s.d /= (unsigned)-2;
    printf("j %u\n", s.d);
    s.d = 6;
    s.d /= -2;
    printf("k %u\n", s.d);
    /* a cast to int of an unsigned divisor */
    s.d = 6;
    s.d /= (int)(u2 + 65533u);
    printf("l %u\n", s.d);
    printf("m %u %u\n", s.lo, s.hi);

    /* a word */
    a = -6;
    a /= (int)u2;
    printf("n %d\n", a);
    a = -6;
    a /= u2;
    printf("o %d\n", a);
    a = -7;
    a %= (int)u2;
    printf("p %d\n", a);
    a = -7;
    a %= u2;
    printf("q %d\n", a);
    return 0;
}
