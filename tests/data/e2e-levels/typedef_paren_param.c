/* In a parameter declaration a typedef name in parentheses is the
   parameter list of a function, not the declarator's name. */
#include <stdio.h>

typedef int A;
typedef long L;

int call(A (A));
int call2(A ((A)));
long call3(L (A, L));

int twice(int x) { return 2 * x; }
long sum(int x, long y) { return x + y; }

int call(int (*g)(int)) { return g(21); }
int call2(int (*g)(int)) { return g(5) + 1; }
long call3(long (*g)(int, long)) { return g(3, 70000L); }

int main(void)
{
    printf("%d %d %ld\n", call(twice), call2(twice), call3(sum));
    printf("%d\n", (int)sizeof(int (*)(A (A))));
    return 0;
}
