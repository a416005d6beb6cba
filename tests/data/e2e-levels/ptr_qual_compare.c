/* A pointer object's own qualifiers are gone once its value is taken:
   operands of -, ==, > and the like compare the types they point to. */
#include <stdio.h>

int a[4];
struct holder { int *p; };
const struct holder ch = { &a[2] };

int main(void)
{
    int * const cp = &a[3];
    int *p = a;
    int * volatile vp = &a[1];
    const int * const ccp = &a[3];
    const struct holder lh = { &a[1] };

    printf("%d %d %d\n", (int)(cp - p), cp == p + 3, cp > p);
    printf("%d %d %d\n", (int)(ch.p - p), ch.p != cp, ch.p < cp);
    printf("%d %d %d\n", (int)(cp - vp), vp >= p, vp <= lh.p);
    printf("%d %d %d\n", (int)(ccp - p), ccp == cp, (int)(lh.p - ch.p));
    return 0;
}
