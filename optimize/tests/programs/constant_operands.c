/* expect 00000064 100: every check holds.
   Sums and differences whose constants meet only after the rewriting moves
   them together: -(g - -13) - -1680 becomes (-13 - -1680) - g, which is
   folded to one constant before code is made. */
int g = 7;
unsigned u = 7u;

int main(void)
{
    int r = (-(g - (-13))) - (-1680);   /* -(7 + 13) + 1680 */
    unsigned v;
    if (r != 1660) return 1;
    r = (5 - g) - 7;
    if (r != -9) return 2;
    r = (-(g + 13)) + 1680;
    if (r != 1660) return 3;
    v = (5u - u) - 7u;                   /* 65534 - 7 */
    if (v != 65527u) return 4;
    v = (-(u - 2u)) + 9u;                /* 65531 + 9 wraps to 4 */
    if (v != 4u) return 5;
    return 100;
}
