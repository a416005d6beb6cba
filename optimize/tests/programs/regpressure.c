/* expect 00000064 100: more pointers live across calls than registers,
   do-while and switch with pointers, a walk entered with its test false,
   and recursion with a pointer live across the recursive call. five:
   at gives the addresses of a[0..4], g doubles their values 1..5: 30, plus the values again: 15, so 45; dcopy
   copies 8 words and returns 8, b[7] = 8; count(c) = 3, count(zero) = 0;
   deep(a, 30) adds a[0] = 1 thirty times: 30; pick reads a[1], a[2] and
   a[0]: 2 + 3 + 1 = 6. In all 45 + 8 + 8 + 3 + 0 + 30 + 6 = 100. */
int a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
int b[8];
int c[4] = {7, 7, 7, 0};
int zero[1] = {0};

int g(int v)
{
    return v * 2;
}

int *at(int i)
{
    return a + i;
}

int five(void)
{
    int *p1, *p2, *p3, *p4, *p5;
    int s;
    p1 = at(0);
    p2 = at(1);
    p3 = at(2);
    p4 = at(3);
    p5 = at(4);
    s = g(*p1);
    s += g(*p2);
    s += g(*p3);
    s += g(*p4);
    s += g(*p5);
    s += *p1 + *p2 + *p3 + *p4 + *p5;
    return s;
}

int dcopy(int *d, int *s, int n)
{
    int k;
    k = n;
    do {
        *d++ = *s++;
    } while (--k);
    return n;
}

int count(int *p)
{
    int n = 0;
    while (*p) {
        n++;
        p++;
    }
    return n;
}

int deep(int *p, int n)
{
    int *q;
    q = p;
    if (n == 0)
        return 0;
    return deep(q, n - 1) + *q;
}

int pick(int *p, int k)
{
    int *q;
    q = p;
    switch (k) {
    case 0:
        q++;
        break;
    case 1:
        q = q + 2;
        break;
    default:
        break;
    }
    return *q;
}

int main(void)
{
    int r;
    r = five();
    r += dcopy(b, a, 8);
    r += b[7];
    r += count(c) + count(zero);
    r += deep(a, 30);
    r += pick(a, 0) + pick(a, 1) + pick(a, 5);
    return r;
}
