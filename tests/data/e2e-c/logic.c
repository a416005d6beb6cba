/* Conditions used as values: relations, &&, || and ! combined, with
   comparisons and plain values on either side, each 0 or 1; ?: over
   conditions; a count of cells by the rule of the game of life. */
#include "out.h"

static int id(int x) { return x; }

int main(void)
{
    int n, c, a, b, i, alive = 0;
    int cells[4] = { 0, 1, 1, 0 };

    for (n = 0; n <= 4; n++) {
        for (c = 0; c <= 1; c++) {
            a = id(n);
            b = id(c);
            put_int(a == 2 && b);
            put_int(b && a == 2);
            put_int(a == 3 || (a == 2 && b));
            put_int(a > 1 && a < 4);
            put_int(a < 1 || a > 3);
            put_int(!(a == 2) || !b);
            put_int((a != 0) + (b != 0));
            put_int(a == 2 && b ? 7 : 8);
            putchar(' ');
        }
        putchar('\n');
    }
    for (i = 0; i < 4; i++) {
        n = id(i + 1);
        alive += n == 3 || (n == 2 && cells[i]);
    }
    show("alive", alive);
    return 0;
}
