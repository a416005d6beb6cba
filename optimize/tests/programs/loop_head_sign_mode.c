/* expect 00000011 17: every element of gla becomes 1; 1 + 1 * 16.
   The loop's head is reached back from after the long remainder's routine,
   which does not keep the sign mode, and its first signed load (gi) comes
   after a jump: the sign mode set in front of the n <= 0 test no longer
   holds there. gi <= gz is -1674 <= 0 in every round. */
int gi = -1674;
int gz;
unsigned gu = 2u;
long gla[8];

static void fill(int n)
{
    long *p;
    if (n <= 0) return;
    for (p = gla; p != gla + 8; p += 1)
        *p = (*p + (long)((gu > 91u) || (gi <= gz))) % 1048577L;
}

int main(void)
{
    fill(1);
    return (int)(gla[0] + gla[7] * 16L);
}
