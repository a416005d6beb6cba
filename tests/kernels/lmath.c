/* Long arithmetic in a loop: a linear congruential generator with a
   multiply, a division, a remainder and shifts of 32-bit values. */
int main(void)
{
    unsigned long seed = 1;
    long acc = 0;
    int i;
    for (i = 0; i < 200; i++) {
        seed = (seed * 69069UL + 1UL) & 0xFFFFFFFFUL;
        acc += (long)(seed >> 8) / 1000L;
        acc ^= (long)(seed % 977UL) << 4;
    }
    return (int)(acc & 0x7F);
}
