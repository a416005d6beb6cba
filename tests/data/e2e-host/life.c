/* Conway's game of life on a 20 x 12 torus: a glider, a blinker and an
   R-pentomino, run for 60 generations; the population every 10 generations
   and the final board. */
#include <stdio.h>
#include <string.h>

#define W 20
#define H 12

static char cells[H][W], next[H][W];

static void put(int x, int y) { cells[y][x] = 1; }

static int neighbours(int x, int y)
{
    int dx, dy, n = 0;
    for (dy = -1; dy <= 1; dy++)
        for (dx = -1; dx <= 1; dx++)
            if (dx != 0 || dy != 0)
                n += cells[(y + dy + H) % H][(x + dx + W) % W];
    return n;
}

static int step(void)
{
    int x, y, pop = 0;
    for (y = 0; y < H; y++)
        for (x = 0; x < W; x++) {
            int n = neighbours(x, y);
            next[y][x] = (char)(n == 3 || (n == 2 && cells[y][x]));
            pop += next[y][x];
        }
    memcpy(cells, next, sizeof cells);
    return pop;
}

int main(void)
{
    int g, x, y, pop = 0;

    put(1, 0); put(2, 1); put(0, 2); put(1, 2); put(2, 2);   /* glider */
    put(15, 2); put(16, 2); put(17, 2);                    /* blinker */
    put(9, 7); put(10, 7); put(8, 8); put(9, 8); put(9, 9); /* R-pentomino */
    for (g = 1; g <= 60; g++) {
        pop = step();
        if (g % 10 == 0)
            printf("generation %2d: %3d alive\n", g, pop);
    }
    for (y = 0; y < H; y++) {
        for (x = 0; x < W; x++)
            putchar(cells[y][x] ? '#' : '.');
        putchar('\n');
    }
    return pop > 0 ? 0 : 1;
}
