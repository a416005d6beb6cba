/* expect 00000064 100: every check below holds, so main returns 100.
   Faults the random programs found, made small. */
int h = 3;

/* A sum of a difference and a sum of one operand: the simplifier moved
   the root while it still held the old one. */
int sum_of_differences(int a)
{
    return (a - h) + (a + 5);       /* 7: 4 + 12 = 16 */
}

/* Two nested loops of constant counts (4 and 3 rounds) whose inner one
   may leave early: the rounds of the body are no product of the counts. */
int nested_break(int k)
{
    int i, j, n = 0;
    for (i = 3; i != 11; i += 2) {
        for (j = 0; j != 9; j += 3) {
            n += 1;
            if (k) break;
        }
    }
    return n;
}

int nested_break_at(int k)
{
    int i, j, n = 0;
    for (i = 0; i < 5; i++) {
        for (j = 0; j < 4; j++) {
            if (j == k) break;
            n += 10;
        }
    }
    return n;
}

/* An int read through a char pointer at it (char is 16 bits) after a
   store to the int in the same loop round: the read is not moved in
   front of the store. */
unsigned long wide = 61730883uL;
unsigned long mixed = 5381uL;

void char_view(void)
{
    int t = 7;
    int *p = &t;
    char *c = (char *)&t;
    int i, j;
    for (i = 0; i >= 0; i -= 3) {
        *p = (int)(wide & 4095uL) + 1661;      /* 67 + 1661 = 1728 */
        for (j = (*p + *c) & 15; j >= 4; j -= 3)
            mixed = mixed * 31uL + (unsigned long)j;
    }
}

int main(void)
{
    if (sum_of_differences(7) != 16) return 1;
    if (sum_of_differences(-2) != -2) return 2;    /* -5 + 3 */
    if (nested_break(1) != 4) return 3;            /* one round of the inner loop each */
    if (nested_break(0) != 12) return 4;
    if (nested_break_at(2) != 100) return 5;       /* 5 x 2 rounds of 10 */
    if (nested_break_at(7) != 200) return 6;       /* 5 x 4 */
    char_view();                                   /* (1728 + 1728) & 15 = 0: no round */
    if (mixed != 5381uL) return 7;
    return 100;
}
