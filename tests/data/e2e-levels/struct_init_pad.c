/* Closing the brace of a structure element pads to the end of that element,
   whatever member the values stopped in. */
#include <stdio.h>

struct s { int a, b, c; };
struct s t[2] = { {1}, {2} };

struct in { int x; long y; };
struct out { struct in i[2]; int z; };
struct out u[2] = { { { {3}, {4, 5L} }, 6 }, { { {7} } } };

int main(void)
{
    printf("%d %d %d\n", t[1].a, t[0].c, t[1].c);
    printf("%d %ld %d %ld %d\n", u[0].i[0].x, u[0].i[0].y, u[0].i[1].x,
           u[0].i[1].y, u[0].z);
    printf("%d %ld %d\n", u[1].i[0].x, u[1].i[1].y, u[1].z);
    return 0;
}
