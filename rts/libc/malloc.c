/* malloc.c: malloc, calloc, realloc and free over the heap section
 * .sysmem, whose first word is __sys_memory and whose size in words the
 * linker gives as the value of __SYSMEM_SIZE.
 *
 * The heap is a row of blocks, each a two-word header (the block's size
 * in words, header included, and 1 when in use, 0 when free) followed by
 * its data.  The first call makes the whole heap one free block.  malloc
 * takes the first free block that is large enough, merging it with the
 * free blocks after it first, and splits off what it does not need; a
 * request that does not fit gives a null pointer and changes nothing.
 * free marks the block free; a pointer that is not a block in use is
 * ignored.
 */
#include <stdlib.h>

extern unsigned _sys_memory[];
extern int _SYSMEM_SIZE;

#define HEAD 2

static int ready = 0;
static unsigned total;           /* heap size in words */

static void _heap_init(void)
{
    total = (unsigned)&_SYSMEM_SIZE;
    if (total >= HEAD + 1) {
        _sys_memory[0] = total;
        _sys_memory[1] = 0;
    } else {
        total = 0;
    }
    ready = 1;
}

/* Merges the free blocks that follow the block at index i into it. */
static void _heap_merge_after(unsigned i)
{
    unsigned size = _sys_memory[i];
    unsigned j;

    for (;;) {
        j = i + size;
        if (j >= total || _sys_memory[j + 1] != 0 || _sys_memory[j] == 0)
            break;
        size += _sys_memory[j];
    }
    _sys_memory[i] = size;
}

/* Cuts the block at index i down to need words when the rest can hold a
   block of its own. */
static void _heap_split(unsigned i, unsigned need)
{
    unsigned size = _sys_memory[i];

    if (size - need >= HEAD + 1) {
        _sys_memory[i + need] = size - need;
        _sys_memory[i + need + 1] = 0;
        _sys_memory[i] = need;
    }
}

/* The header index of a pointer malloc gave, or total when it is none. */
static unsigned _heap_block_of(void *p)
{
    unsigned a = (unsigned)p;
    unsigned base = (unsigned)_sys_memory;
    unsigned i;
    unsigned at;

    if (!ready || a < base + HEAD || a - base > total)
        return total;
    at = a - base - HEAD;
    for (i = 0; i < total; i += _sys_memory[i]) {
        if (_sys_memory[i] == 0)
            break;
        if (i == at)
            return _sys_memory[i + 1] == 1 ? i : total;
        if (i > at)
            break;
    }
    return total;
}

void *malloc(size_t n)
{
    unsigned need;
    unsigned i;

    if (!ready)
        _heap_init();
    if (n == 0 || n > total)
        return NULL;
    need = n + HEAD;
    if (need < n)
        return NULL;
    for (i = 0; i < total; i += _sys_memory[i]) {
        if (_sys_memory[i] == 0)
            return NULL;
        if (_sys_memory[i + 1] == 0) {
            _heap_merge_after(i);
            if (_sys_memory[i] >= need) {
                _heap_split(i, need);
                _sys_memory[i + 1] = 1;
                return &_sys_memory[i + HEAD];
            }
        }
    }
    return NULL;
}

void free(void *p)
{
    unsigned i;

    if (p == NULL)
        return;
    i = _heap_block_of(p);
    if (i < total)
        _sys_memory[i + 1] = 0;
}

void *calloc(size_t n, size_t size)
{
    char *p;
    size_t bytes;
    size_t k;

    if (size != 0 && n > 65535U / size)
        return NULL;
    bytes = n * size;
    p = (char *)malloc(bytes);
    if (p != NULL)
        for (k = 0; k < bytes; ++k)
            p[k] = 0;
    return p;
}

void *realloc(void *p, size_t n)
{
    unsigned i;
    unsigned need;
    unsigned old;
    unsigned k;
    char *q;
    char *src;

    if (p == NULL)
        return malloc(n);
    if (n == 0) {
        free(p);
        return NULL;
    }
    i = _heap_block_of(p);
    if (i >= total)
        return NULL;
    need = n + HEAD;
    if (need < n)
        return NULL;
    old = _sys_memory[i] - HEAD;
    if (_sys_memory[i] < need) {
        /* Grow in place over the free blocks behind it when they suffice. */
        _sys_memory[i + 1] = 0;
        _heap_merge_after(i);
        _sys_memory[i + 1] = 1;
    }
    if (_sys_memory[i] >= need) {
        _heap_split(i, need);
        return p;
    }
    q = (char *)malloc(n);
    if (q == NULL)
        return NULL;
    src = (char *)p;
    for (k = 0; k < old; ++k)
        q[k] = src[k];
    free(p);
    return q;
}
