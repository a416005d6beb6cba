/* expect 00000031 49: 5 + 0 + 8 + 2 + 11 + 15 + 0 + 0 + 7 + 0 + 1, loops that only count. */
int count_to(int n)
{
    int i;
    for (i = 0; i < n; i++)
        ;
    return i;
}
int count_upto(int n)
{
    int i;
    for (i = 2; i <= n; i++)
        ;
    return i;
}
int do_count(int n)
{
    int i = 10;
    do
        i++;
    while (i < n);
    return i;
}
int down(unsigned k)
{
    unsigned j = k;
    while (--j)
        ;
    return (int)j;
}
int count_store(int n)
{
    int i, t = 0;
    for (i = 0; i < n; i++)
        t = 3;
    return i + t;
}
int wide(unsigned m)
{
    unsigned u;
    for (u = 0; u < m; u++)
        ;
    return u == 40000u;
}
int main(void)
{
    int s = 0;
    s += count_to(5);
    s += count_to(-3);   /* entered with its test false */
    s += count_upto(7);
    s += count_upto(0);
    s += do_count(5);    /* the body runs once before the test */
    s += do_count(15);
    s += down(3);
    s += down(0);        /* wraps round to 0 */
    s += count_store(4);
    s += count_store(0);
    s += wide(40000u);
    return s;
}
