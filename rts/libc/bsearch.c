/* bsearch.c: searches the n elements of size chars at base, sorted in the
 * order cmp gives, for one that cmp finds equal to *key (cmp is called
 * with key first); gives a pointer to such an element (any of several
 * equal ones), or a null pointer when there is none.
 */
#include <stdlib.h>

void *bsearch(const void *key, const void *base, size_t n, size_t size,
              int (*cmp)(const void *, const void *))
{
    const char *b = (const char *)base;
    const char *e;
    size_t lo = 0;
    size_t hi = n;
    size_t mid;
    int r;

    while (lo < hi) {
        mid = lo + (hi - lo) / 2;
        e = b + mid * size;
        r = (*cmp)(key, e);
        if (r == 0)
            return (void *)e;
        if (r < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return NULL;
}
