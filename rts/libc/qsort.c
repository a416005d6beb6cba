/* qsort.c: sorts n elements of size chars at base into the order cmp
 * gives (heapsort: no recursion, no extra memory, at most about
 * 2 n log2 n comparisons; equal elements keep no particular order).
 */
#include <stdlib.h>

static void _qs_swap(char *a, char *b, size_t size)
{
    char t;

    while (size != 0) {
        t = *a;
        *a = *b;
        *b = t;
        ++a;
        ++b;
        --size;
    }
}

/* Moves the element at root down the heap of n elements. */
static void _qs_sift(char *base, size_t root, size_t n, size_t size,
                 int (*cmp)(const void *, const void *))
{
    size_t child;

    for (;;) {
        if (root >= n / 2)
            return;
        child = 2 * root + 1;
        if (child + 1 < n && (*cmp)(base + child * size, base + (child + 1) * size) < 0)
            ++child;
        if ((*cmp)(base + root * size, base + child * size) >= 0)
            return;
        _qs_swap(base + root * size, base + child * size, size);
        root = child;
    }
}

void qsort(void *base, size_t n, size_t size,
           int (*cmp)(const void *, const void *))
{
    char *b = (char *)base;
    size_t i;

    if (n < 2 || size == 0)
        return;
    i = n / 2;
    while (i != 0) {
        --i;
        _qs_sift(b, i, n, size, cmp);
    }
    i = n - 1;
    while (i != 0) {
        _qs_swap(b, b + i * size, size);
        _qs_sift(b, 0, i, size, cmp);
        --i;
    }
}
