/* Sorting: bubble, insertion, shell, quick and heap sort over one table. */
#include <stdio.h>
#include <stdlib.h>

#define N 64

static int table[N];
static int work[N];
static unsigned long seed = 12345L;

/* Linear congruential generator. Its low bits repeat with short periods, so bits 16 to 30 are
   returned, giving 0..32767. The first draw is 21468, which makes table[0] 468. */
static int next_random(void)
{
    /* Kept to 32 bits, so that a host with a wider long draws the same. */
    seed = (seed * 1103515245UL + 12345UL) & 0xFFFFFFFFUL;
    return (int)((seed >> 16) & 0x7fff);
}

static void fill(void)
{
    int i;
    for (i = 0; i < N; i++)
        table[i] = next_random() % 1000;
}

/* Gives each sort the same unsorted input; table itself is never sorted. */
static void copy(void)
{
    int i;
    for (i = 0; i < N; i++) work[i] = table[i];
}

static int sorted(int *a, int n)
{
    int i;
    for (i = 1; i < n; i++)
        if (a[i - 1] > a[i])
            return 0;
    return 1;
}

/* After each pass a[i] holds the largest of a[0..i]. A pass without a swap proves the rest is in
   order. */
static void bubble(int *a, int n)
{
    int i, j, t, swapped;
    for (i = n - 1; i > 0; i--) {
        swapped = 0;
        for (j = 0; j < i; j++) {
            if (a[j] > a[j + 1]) {
                t = a[j]; a[j] = a[j + 1]; a[j + 1] = t;
                swapped = 1;
            }
        }
        if (!swapped) break;
    }
}

/* Keeps a[0..i-1] sorted and shifts larger elements up to make room for v. The strict comparison
   leaves equal elements in their order. */
static void insertion(int *a, int n)
{
    int i, j, v;
    for (i = 1; i < n; i++) {
        v = a[i];
        j = i;
        while (j > 0 && a[j - 1] > v) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = v;
    }
}

static void shell(int *a, int n)
{
    int gap, i, j, t;
    /* For 64 elements the gaps are 32, 16, 8, 4, 2, 1. The last is a plain insertion sort by
       swaps, which guarantees the order. */
    for (gap = n / 2; gap > 0; gap /= 2)
        for (i = gap; i < n; i++)
            for (j = i - gap; j >= 0 && a[j] > a[j + gap]; j -= gap) {
                t = a[j];
                a[j] = a[j + gap];
                a[j + gap] = t;
            }
}

static void quick(int *a, int lo, int hi)
{
    int i, j, pivot, t;
    if (lo >= hi) return;
    /* Taken as a value, because the swaps below may move the element. */
    pivot = a[(lo + hi) / 2];
    i = lo;
    j = hi;
    do {
        while (a[i] < pivot) i++;
        while (a[j] > pivot) j--;
        /* Swapping and stepping even when i equals j ensures progress. At the end j < i, with
           nothing above the pivot in lo..j and nothing below it in i..hi. */
        if (i <= j) {
            t = a[i]; a[i] = a[j]; a[j] = t;
            i++; j--;
        }
    } while (i <= j);
    quick(a, lo, j);
    quick(a, i, hi);
}

/* Moves a[root] down until neither child is larger. end is inclusive, and both subtrees must
   already be heaps. */
static void sift(int *a, int start, int end)
{
    int root = start, child, t;
    while ((child = 2 * root + 1) <= end) {
        if (child + 1 <= end && a[child] < a[child + 1])
            child++;
        if (a[root] >= a[child])
            return;
        t = a[root]; a[root] = a[child]; a[child] = t;
        root = child;
    }
}

static void heap(int *a, int n)
{
    int start, end, t;
    /* Starts at the last parent, index 31 for 64 elements, whose only child is 63. */
    for (start = (n - 2) / 2; start >= 0; start--)
        sift(a, start, n - 1);
    /* The largest element goes to the end, and the heap shrinks by one before it is repaired. */
    for (end = n - 1; end > 0; end--) {
        t = a[0]; a[0] = a[end]; a[end] = t;
        sift(a, 0, end - 1);
    }
}

static int compare(const void *a, const void *b)
{
    /* The difference cannot overflow, as table values lie in 0..999. */
    return *(const int *)a - *(const int *)b;
}

int main(void)
{
    static char *names[] = { "bubble", "insertion", "shell", "quick", "heap", "library" };
    int k, failures = 0;

    fill();
    for (k = 0; k < 6; k++) {
        copy();
        switch (k) {
        case 0: bubble(work, N); break;
        case 1: insertion(work, N); break;
        case 2: shell(work, N); break;
        case 3: quick(work, 0, N - 1); break;
        case 4: heap(work, N); break;
        default: qsort(work, N, sizeof work[0], compare); break;
        }
        if (!sorted(work, N)) {
            printf("%s sort failed\n", names[k]);
            failures++;
        }
    }
    /* work still holds the result of the library sort, so its ends are the smallest and largest
       values. */
    printf("%d %d %d %d\n", table[0], table[N - 1], work[0], work[N - 1]);
    printf("%d failures\n", failures);
    return failures != 0;
}
