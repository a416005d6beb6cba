/* A store to an element of an array read by name changes what a pointer
   into that array reads at an offset (p[3] with p == B). The optimizer
   took such a read for an element of another aggregate, which a store to
   a variable does not change, and at -o2 kept -p[3] from before the loop
   (f1 returned -2). f2 and f3, a read again after the store and a local
   array read through a pointer, were right. */
#include <stdio.h>
int B[16] = {3, 1, 5, 2, 7, 1, 3, 5, 6, 0, 4, 8, 6, 2, 8, 4};
int pos, n0;
int f1(int *p)
{
    for (; n0 < 6; n0++) {
        pos = pos + 3 & 15;
        B[pos] = -p[3];
    }
    return p[2];
}
int f2(int *p, int i, int k)
{
    int x = p[k];
    B[i] = 40;
    return x * 100 + p[k];
}
int f3(int i)
{
    int t[6];
    int *q = t + 1;
    int j, s = 0;
    for (j = 0; j < 6; j++) t[j] = j;
    for (j = 0; j < 4; j++) {
        t[i] = t[i] + q[2];
        s = s * 10 + q[2];
    }
    return s;
}
int main(void)
{
    printf("%d\n", f1(B));
    printf("%d %d\n", f2(B, 5, 5), f2(B + 2, 7, 5));
    printf("%d %d\n", f3(3), f3(0));
    return 0;
}
