/* malloc, calloc, realloc and free over the heap: blocks are distinct and
   keep what is written in them, calloc clears, realloc keeps the contents,
   allocation fails with a null pointer once the heap is full (never by
   handing out memory in use), and freed memory serves again. The heap's
   size is the link's, so only these properties are printed. */
#include <stdlib.h>
#include "out.h"

#define MAXBLOCKS 400

static int *blocks[MAXBLOCKS];

int main(void)
{
    int n = 0, i, j, intact = 1, cleared = 1;
    int *p, *q;

    /* Fill the heap with 50-int blocks, each filled with its own number. */
    while (n < MAXBLOCKS) {
        p = (int *)malloc(50 * sizeof(int));
        if (p == NULL)
            break;
        for (j = 0; j < 50; j++)
            p[j] = n * 100 + j;
        blocks[n] = p;
        n++;
    }
    show("full before the limit", n < MAXBLOCKS);
    show("some blocks", n > 2);
    for (i = 0; i < n; i++)
        for (j = 0; j < 50; j++)
            if (blocks[i][j] != i * 100 + j)
                intact = 0;
    show("blocks intact", intact);
    show("still full", malloc(50 * sizeof(int)) == NULL);

    /* Free every other block; the holes serve again. */
    for (i = 0; i < n; i += 2) {
        free(blocks[i]);
        blocks[i] = NULL;
    }
    p = (int *)calloc(50, sizeof(int));
    show("calloc after free", p != NULL);
    if (p != NULL) {
        for (j = 0; j < 50; j++)
            if (p[j] != 0)
                cleared = 0;
        show("calloc cleared", cleared);
        for (j = 0; j < 50; j++)
            p[j] = -j;
    }
    for (i = 1; i < n; i += 2)
        for (j = 0; j < 50; j++)
            if (blocks[i][j] != i * 100 + j)
                intact = 0;
    show("others intact", intact);

    /* realloc keeps the contents when it grows a block. */
    q = (int *)malloc(4 * sizeof(int));
    for (j = 0; j < 4; j++)
        q[j] = 7 * j;
    free(p);
    q = (int *)realloc(q, 40 * sizeof(int));
    show("realloc", q != NULL && q[0] == 0 && q[1] == 7 && q[3] == 21);
    free(q);
    free(NULL);
    for (i = 1; i < n; i += 2)
        free(blocks[i]);
    p = (int *)malloc(50 * sizeof(int));
    show("a block after freeing all", p != NULL);
    return 0;
}
