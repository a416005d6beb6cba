/* '##' and '#' written in a macro's body inside the arguments of another
   macro's invocation: they act when the outer macro is replaced, and the
   inner macro receives their result. Its own operand of '##' takes that
   result as it is (no expansion first); a parameter not next to '#' or
   '##' takes it with its macros expanded. */
#include <stdio.h>

#define P(n) n##0
#define Q(n) P(n##1)
#define TWO 2
#define X1 99
#define X10 77
#define ID(a) a
#define QQ(n) ID(n##1)
#define P3(a) a##a
#define Q3(x, y) P3(x##y)
#define SUM(a) a##0 + a
#define Q4(n) SUM(n##5)
#define S(n) #n
#define T(n) S(#n)
#define W(n) P(n##1##2)
#define LONGC(n) ID(n##L)
#define NEST(n) Q(n##3)

int main(void)
{
    int TWO10 = 5;
    printf("%d %d %d %d %d\n", Q(2), Q(TWO), Q(X), QQ(X), QQ(2));
    printf("%d %d %d %d\n", Q3(1, 2), Q4(2), W(3), NEST(4));
    printf("%s %s %s\n", T(a), T("x"), S(Q(2)));
    printf("%ld\n", LONGC(70000));
    return 0;
}
