/* Eight queens: every solution by backtracking, printed as boards. */
#include <stdio.h>

#define SIZE 8

int column[SIZE];
/* Squares on one diagonal share r + c, those on the other share r - c. Adding SIZE - 1 shifts the
   difference from -7..7 to 0..14. */
int rows_free[SIZE], up_free[2 * SIZE - 1], down_free[2 * SIZE - 1];
int solutions;

void print_board(void)
{
    int r, c;
    printf("solution %d\n", ++solutions);
    for (r = 0; r < SIZE; r++) {
        for (c = 0; c < SIZE; c++)
            putchar(column[r] == c ? 'Q' : '.');
        putchar('\n');
    }
}

/* Expects rows 0 to r - 1 to be filled. One queen per row is implied, so only columns and
   diagonals are tested. */
void place(int r)
{
    int c;
    for (c = 0; c < SIZE; c++) {
        if (rows_free[c] && up_free[r + c] && down_free[r - c + SIZE - 1]) {
            column[r] = c;
            rows_free[c] = up_free[r + c] = down_free[r - c + SIZE - 1] = 0;
            if (r == SIZE - 1)
                print_board();
            else
                place(r + 1);
            /* Undo the marks so that the next c starts from the same state. */
            rows_free[c] = up_free[r + c] = down_free[r - c + SIZE - 1] = 1;
        }
    }
}

int main(void)
{
    int i;
    for (i = 0; i < SIZE; i++) rows_free[i] = 1;
    for (i = 0; i < 2 * SIZE - 1; i++) up_free[i] = down_free[i] = 1;
    place(0);
    printf("%d solutions\n", solutions);
    return 0;
}
