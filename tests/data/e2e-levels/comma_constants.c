/* A constant that is the value of a comma whose left side calls a
   function, where the accumulator's high word takes part: an unsigned
   constant with bit 15 set compared with an unsigned variable, or made a
   long, is not sign-extended; a negative int constant is. Each result is
   worked out from the C rules (16-bit int, 32-bit long). */
#include <stdio.h>

typedef unsigned long u32;
typedef unsigned u16;

u32 g57 = 5;
int calls;

int one(int a)
{
    calls++;
    return a + 1;
}

int lt_const_first(u16 p) { return (one(3), 0xB6A4) < p; }
int gt_const_second(u16 p) { return p > (one(3), 0xB6A4); }
int le_const(u16 p) { return (one(3), 40000u) <= p; }
int signed_lt(int i) { return (one(3), -5) < i; }
void and_into_long(u16 p) { g57 &= ((one(3), 0xB6A4) < p); }
long to_long(void) { return (one(3), 0xB6A4) + 0L; }
long signed_to_long(void) { return (one(3), -300) + 0L; }
u32 sum_long(u16 p) { return (u32)(one(3), 0xB6A4) + p; }
int quest_lt(int c, u16 p) { return (c ? 0xB6A4 : 1u) < p; }

int main(void)
{
    printf("%d %d %d %d\n", lt_const_first(1), lt_const_first(50000u), gt_const_second(1),
           gt_const_second(46757u));
    printf("%d %d %d %d\n", le_const(39999u), le_const(40000u), signed_lt(-7), signed_lt(3));
    and_into_long(1);
    printf("%lu ", g57);
    g57 = 5;
    and_into_long(50000u);
    printf("%lu\n", g57);
    printf("%ld %ld %lu\n", to_long(), signed_to_long(), sum_long(20000u));
    printf("%d %d %d %d\n", quest_lt(1, 2), quest_lt(1, 60000u), quest_lt(0, 2), quest_lt(0, 1));
    printf("%d\n", calls);
    return 0;
}
