/* expect 00000000 0: a word read through a pointer stepped by the read, tested as a condition (if (*p++), while (*q++)), the pointer in a register or in memory, int and long words. */
int a[10] = {0, 3, 0, 0, 5, 0, 7, 0, 0, 1};
long la[4] = {0L, 65536L, 0L, 2L};
int bad;
int *gp;

int count_set(int *p, int n)
{
    int j, c = 0;
    for (j = 0; j < n; j++)
        if (*p++)
            c++;
    return c;
}

int count_global(int n)
{
    int j, c = 0;
    gp = a;
    for (j = 0; j < n; j++)
        if (*gp++)
            c += 10;
    return c;
}

int count_long(long *q, int n)
{
    int c = 0;
    while (n-- > 0)
        if (*q++)
            c++;
    return c;
}

int leading(int *p)
{
    int c = 0;
    while (*p++)
        c++;
    return c;
}

int main(void)
{
    if (count_set(a, 10) != 4) bad += 1;
    if (count_set(a + 4, 3) != 2) bad += 2;
    if (count_global(10) != 40) bad += 4;
    if (gp != a + 10) bad += 8;
    if (count_long(la, 4) != 2) bad += 16;
    if (leading(a + 4) != 1) bad += 32;
    if (leading(a + 1) != 1) bad += 64;
    return bad;
}
