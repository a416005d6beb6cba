/* setjmp and longjmp: the first return of setjmp is 0, a longjmp from
   three calls deep comes back with its value, a value of 0 arrives as 1,
   and static data changed before the jump keeps its change. */
#include <setjmp.h>
#include "out.h"

static jmp_buf env;
static int depth_reached;
static int rounds;

static void dive(int depth, int value)
{
    depth_reached = depth;
    if (depth == 3)
        longjmp(env, value);
    dive(depth + 1, value);
    put_str("not reached\n");
}

int main(void)
{
    int r;

    /* setjmp as the whole controlling expression, as C allows. */
    switch (setjmp(env)) {
    case 0: r = 0; break;
    case 1: r = 1; break;
    case 5: r = 5; break;
    default: r = -1; break;
    }
    rounds++;
    show("setjmp", r);
    show("depth", depth_reached);
    if (rounds == 1)
        dive(1, 5);
    else if (rounds == 2)
        dive(1, 0);
    show("rounds", rounds);
    return 0;
}
