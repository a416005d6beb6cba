/* Loops whose bound reads a variable the loop itself stores. The test
   at the loop's end may then be rewritten with the stored value (the
   bound of f1's second round is 0, not 3), which the test before the
   loop never checked: taking the relation as decided there, -o2 and -o3
   counted the loop from the new bound (f1 and f2 gave 0, f4 gave -2). */
#include <stdio.h>
int f1(int q)
{
    int w = 0;
    long la = 61458L;
    while (w < (((q - (int)(la % 1000L) + 1024) & 1023) & 7)) {
        w++;
        la = 400296095L % 65599L;
    }
    return w;
}
int f2(int n)
{
    int i;
    for (i = 0; i < n; i++)
        n = 0;
    return i;
}
int f3(int n)
{
    int i = 0, k = n;
    while (i < k) {
        i++;
        k = 1;
    }
    return i * 10 + k;
}
int g;
int f4(int n)
{
    int i;
    for (i = 0; i < n + g; i++)
        g = -3;
    return i;
}
int main(void)
{
    printf("%d %d\n", f1(637), f1(640));
    printf("%d %d\n", f2(5), f2(0));
    printf("%d %d %d\n", f3(5), f3(0), f3(1));
    g = 4;
    printf("%d\n", f4(1));
    return 0;
}
