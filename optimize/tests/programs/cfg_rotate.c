/* expect 00000030 48: 31 + 0 + 2 - 1 + 4 + 12, loops left at the top, in the middle and by continue. */
int a[8] = {3, 1, 4, 1, 5, 9, 2, 6};
int top_exit(int n)
{
    int i = 0, s = 0;
    for (;;) {
        if (i >= n)
            break;
        s += a[i];
        i++;
    }
    return s;
}
int mid_exit(int n)
{
    int i = 0, s = 0;
    for (;;) {
        s += a[i];
        /* With n = 7 the sums 3, 4 and 8 leave at i = 2. With n = 100 the whole array adds up to
           only 31, so the test on i returns -1 before a[8] is read. */
        if (s > n)
            break;
        i++;
        if (i == 8)
            return -1;
    }
    return i;
}
int nested(void)
{
    int i, j, c = 0;
    for (i = 0; i < 4; i++) {
        j = 0;
        while (1) {
            if (j >= i)
                break;
            c += j;
            j++;
        }
    }
    return c;
}
int skip_odd(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        /* The continue still runs i++, so just the even elements 4, 2 and 6 are added: 12. */
        if (a[i] & 1)
            continue;
        s += a[i];
    }
    return s;
}
int main(void)
{
    return top_exit(8) + top_exit(0) + mid_exit(7) + mid_exit(100) + nested() + skip_odd(8);
}
