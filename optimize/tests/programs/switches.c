/* expect 00000013 19: classify(0..7) = 1, 4, 4, 0, 0, 10, 0, 0. */
int classify(int n)
{
    switch (n) {
    case 0: return 1;
    case 1:
    case 2: return 4;
    case 5: return 10;
    /* Values without a case, such as 3, reach the return 0 below. */
    default: break;
    }
    return 0;
}
int main(void)
{
    int n, s = 0;
    for (n = 0; n < 8; n++) {
        /* continue still runs n++; classify(6) would add 0 anyway. */
        if (n == 6) continue;
        s += classify(n);
    }
    return s;
}
