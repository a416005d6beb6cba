/* rand.c: pseudo-random numbers 0 to RAND_MAX (32767) from a 32-bit
   linear congruential generator; srand(seed) restarts the sequence, and
   without it the sequence is that of srand(1). */
#include <stdlib.h>

static unsigned long next = 1;

int rand(void)
{
    next = next * 1103515245UL + 12345UL;
    return (int)((unsigned)(next >> 16) & 0x7FFF);
}

void srand(unsigned seed)
{
    next = seed;
}
