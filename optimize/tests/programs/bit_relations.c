/* expect 00000064 100: every check below holds, so main returns 100.
   A single-bit mask compared with 1: x & 4 and (x & 1) << 2 are 0 or 4,
   never 1, so the relation with 1 is false whatever x is (only against 0
   may the mask be read as its bit). */
int gbit = 3107;            /* 0x0c23: bit 0 set, bit 2 clear */
int gset = 5;               /* bit 0 and bit 2 set */

int switch_of_mask(int x)
{
    int r;
    switch ((x & 1) << 2) {
    case 1:
        r = 1;
        break;
    default:
        r = 2;
    }
    return r;
}

int main(void)
{
    if (switch_of_mask(gbit) != 2) return 1;
    if (switch_of_mask(gset) != 2) return 2;
    if (switch_of_mask(0) != 2) return 3;
    if (((gbit << 2) & 7) == 1) return 4;       /* 4 */
    if ((gset & 4) == 1) return 5;              /* 4 */
    if (!((gset & 4) != 1)) return 6;
    if ((gbit & 4) == 1) return 7;              /* 0 */
    if ((gset & 4) == 0) return 8;              /* against 0: the bit */
    if ((gbit & 4) != 0) return 9;
    if (((unsigned)gset & 4u) == 1u) return 10;
    return 100;
}
