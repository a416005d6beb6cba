/* A counter in a register stepped in an index (a[k++ & 3] = ...) while the
   value to store waits in the accumulator: the counter's old value is
   pushed above the waiting value, and the store goes to the element the
   old value picks. */
#include <stdio.h>

struct B {
    int m0;
    unsigned f1 : 8;
    int m5;
};

struct B gsa[4];
int gb[4];
int ga[4] = {7, 8, 9, 10};

void member(int n, int k)
{
    int li = 5, t0 = -3;
    gsa[k++ & 3].m5 = (n > 4 ? li : t0);
}

void element(int n, int k)
{
    gb[k-- & 3] = (n < 4 ? ga[1] : ga[2]) + ga[0];
}

void twice(int n)
{
    int k = 2;
    gb[k++ & 3] = n > 4 ? ga[3] : -1;
    gb[k++ & 3] = n > 40 ? ga[3] : -1;
}

int main(void)
{
    member(5, 0);
    member(50, 5);
    member(3, 2);
    printf("%d %d %d %d\n", gsa[0].m5, gsa[1].m5, gsa[2].m5, gsa[3].m5);
    element(5, 0);
    element(3, 7);
    printf("%d %d %d %d\n", gb[0], gb[1], gb[2], gb[3]);
    twice(5);
    printf("%d %d %d %d\n", gb[0], gb[1], gb[2], gb[3]);
    return 0;
}
