/* A compound assignment through a pointer (`**pp op= v`) reads and writes
   through one address register. While its right side is computed, the
   pointers kept in AR5-AR7 and the waiting address of the outer assignment
   leave no register, so the shared address goes to a frame word and comes
   back, in whichever register is free, for both the read and the store.
   Long destinations first, then int ones. */
#include <stdio.h>

unsigned short g1 = 0x5DCD, g2 = 7;
long g52 = 0x12344L, g53 = 0x10000L, g242;
long *gp = &g53;
int h52 = 0x1234, h53 = 0x1000;
int *hp = &h53;

void show(long a, long b, long c, unsigned short p)
{
    printf("%08lx %08lx %08lx %04x %08lx %08lx %04x %04x %x\n", a, b, c, p, g52, g53, h52, h53, g2);
}

/* One function: TYPE the destination's type, PTR the pointer to it, ONE
   and TWO the objects it points to on the two passes, STMT the statement. */
#define FUNCTION(NAME, TYPE, PTR, ONE, TWO, STMT)                      \
unsigned short NAME(unsigned short p)                                  \
{                                                                      \
    for (g242 = 1; g242 >= 0; g242 -= 1) {                             \
        long l344 = 0xBEA2D04DL;                                       \
        {                                                              \
            unsigned short *l340 = &g1;                                \
            long l346[1], l347[3][2];                                  \
            l347[2][1] = 0x3F147742L;                                  \
            {                                                          \
                TYPE **l339 = &PTR;                                    \
                const unsigned short *l342 = 0;                        \
                const unsigned short **l341 = &l342;                   \
                unsigned short *l343 = &g2;                            \
                *l339 = g242 ? &ONE : &TWO;                            \
                STMT;                                                  \
                show(l347[2][1], l346[0], l344, p);                    \
            }                                                          \
        }                                                              \
    }                                                                  \
    return p;                                                          \
}

#define OR_ASG (l347[2][1] ^= (l346[0] = (l344 ^= ((p ^= 0x3B7C) < ((**l339) |= ((*l343) = (0U == (l340 != ((*l341) = &g1)))))))))
#define ADD_ASG (l347[2][1] ^= (l346[0] = (l344 ^= ((p ^= 0x3B7C) < ((**l339) += ((*l343) = (0U == (l340 != ((*l341) = &g1)))))))))
#define SUB_ASG (l347[2][1] -= (l346[0] = (l344 &= ((p ^= 0x3B7C) > ((**l339) -= ((*l343) = 5 + (0U == (l340 == ((*l341) = &g2)))))))))

FUNCTION(f1, long, gp, g52, g53, OR_ASG)
FUNCTION(f2, long, gp, g52, g53, ADD_ASG)
FUNCTION(f3, long, gp, g52, g53, SUB_ASG)
FUNCTION(k1, int, hp, h52, h53, OR_ASG)
FUNCTION(k2, int, hp, h52, h53, ADD_ASG)
FUNCTION(k3, int, hp, h52, h53, SUB_ASG)

int main(void)
{
    unsigned short p = f1(3);
    p = f2(p);
    p = f3(p);
    p = k1(p);
    p = k2(p);
    k3(p);
    return 0;
}
