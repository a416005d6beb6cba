/* expect 00000000 0: a const local declared in a loop body holds a new value in every round; one set at the start keeps its value. */
int bad;

int inner_const(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        const int c = i * 3;
        s += c * 2 + 1;
    }
    return s;
}

int fixed(int n, int kk)
{
    const int k = kk;
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += k * 2 + i;
    return s;
}

int main(void)
{
    if (inner_const(10) != 280) bad += 1;
    if (fixed(4, 5) != 46) bad += 2;
    return bad;
}
