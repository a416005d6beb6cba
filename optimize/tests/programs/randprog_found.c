/* expect 00000064 100: every check below holds, so main returns 100.
   Faults the random programs found, made small. */
int h = 3;

/* A sum of a difference and a sum of one operand: the simplifier moved
   the root while it still held the old one. */
int sum_of_differences(int a)
{
    return (a - h) + (a + 5);       /* 7: 4 + 12 = 16 */
}

int main(void)
{
    if (sum_of_differences(7) != 16) return 1;
    if (sum_of_differences(-2) != -2) return 2;    /* -5 + 3 */
    return 100;
}
