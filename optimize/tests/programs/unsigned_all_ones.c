/* expect 00000064 100: every check holds.
   Division by a divisor of all ones: an unsigned long quotient is 1 for
   0FFFFFFFFh and 0 below it (not the value negated); signed ones negate. */
unsigned long gul = 4000000000uL;
unsigned long gmax = 0xFFFFFFFFuL;
long gl = -70000L;
int gi = -300;
unsigned gu = 65535u;

int main(void)
{
    if (gul / 0xFFFFFFFFuL != 0uL) return 1;
    if (gmax / 0xFFFFFFFFuL != 1uL) return 2;
    if (gul % 0xFFFFFFFFuL != 4000000000uL) return 3;
    if (gmax % 0xFFFFFFFFuL != 0uL) return 4;
    if (((gul / 0xFFFFFFFFuL) & 4095uL) != 0uL) return 5;
    if (gl / -1L != 70000L) return 6;
    if (gi / -1 != 300) return 7;
    if (gu / 65535u != 1u) return 8;
    if ((gu - 1u) / 65535u != 0u) return 9;
    return 100;
}
