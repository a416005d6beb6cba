/* A sequence inside an argument runs its first part before the second:
   set0() is called before set3(), whose result is stored in a local in the
   second part, so g ends as 3. The store was moved in front of the whole
   statement, and so of set0(), when the value of the statement was dead. */
#include <stdio.h>

static int g;
static unsigned q;

static unsigned *set3(int a, long b) { g = 3; return &q; }
static unsigned long set0(void) { g = 0; return 5; }
static int id(int a) { return a; }

static int f(void)
{
    long a[2][4] = {{0}};
    unsigned *p = 0;
    unsigned *r = &q;
    int t;
    long dead;

    t = id((p = set3((set0() ^ a[0][3], 0), 9L)) != r || a[1][2]);
    dead = t + 1;
    return p == &q;
}

int main(void)
{
    int same = f();
    printf("%d %d\n", g, same);
    return 0;
}
