/* exit() from a function two calls deep ends the program at once with its
   status; nothing after the call runs.
   expected exit status: 3 */
#include <stdlib.h>
#include "out.h"

static void leave(int depth)
{
    if (depth == 0) {
        put_str("exiting\n");
        exit(3);
    }
    leave(depth - 1);
    put_str("not reached\n");
}

int main(void)
{
    put_str("start\n");
    leave(2);
    put_str("not reached either\n");
    return 0;
}
