/* abs.c: the absolute value of an int (-32768 stays -32768). */
#include <stdlib.h>

int abs(int j)
{
    return j < 0 ? -j : j;
}
