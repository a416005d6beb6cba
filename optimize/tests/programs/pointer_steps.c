/* expect 00000047 71: pointers stepped by p = p + k and p = p - k, written
   by the optimizer as p += k and p -= k: a[3] + a[5] + a[8] + a[4] + a[1]
   = 3 + 5 + 8 + 4 + 1 = 21, then b[2] + b[1] = 30 + 20 = 50: 71. */
int a[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
long b[4] = {10L, 20L, 30L, 40L};

int main(void)
{
    int *p = a;
    long *q = b;
    int k = 3, s = 0;
    p = p + k;
    s = s + *p;
    p = p + 2;
    s = s + *p;
    p = k + p;
    s = s + *p;
    p = p - 4;
    s = s + *p;
    p = p - k;
    s = s + *p;
    q = q + 2;
    s = s + (int)*q;
    q = q - 1;
    s = s + (int)*q;
    return s;
}
