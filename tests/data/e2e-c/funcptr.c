/* Function pointers: tables of them, passed as arguments and returned,
   in structures, compared, and used by a generic sort as its comparison. */
#include "out.h"

/* Four int functions share one signature, so a single pointer type lets main reach them by array
   index, by the character given to pick, or through a struct member. fold and sort take such a
   pointer as a parameter and leave the arithmetic or the ordering to it. The folds come before the
   sorts because sort rearranges v in place, and the result with sub depends on element order. */
typedef int (*binop)(int, int);

static int add(int a, int b) { return a + b; }
static int sub(int a, int b) { return a - b; }
static int mul(int a, int b) { return a * b; }
static int max(int a, int b) { return a > b ? a : b; }

static binop table[4] = { add, sub, mul, max };

/* Combines from the left, starting with v[0], so n must be at least 1. With sub, the values 5, -2,
   9, 0, 3, -7 give 7, -2, -2, -5 and finally 2. */
static int fold(binop f, const int *v, int n)
{
    int acc = v[0], i;
    for (i = 1; i < n; i++)
        acc = f(acc, v[i]);
    return acc;
}

static binop pick(char c)
{
    switch (c) {
    case '+': return add;
    case '-': return sub;
    case '*': return &mul;
    default: return max;
    }
}

struct command { char name; binop run; };

static struct command commands[3] = { { 'a', add }, { 'm', mul }, { 'x', max } };

/* A positive result means a belongs after b; the difference has to fit in an int. */
static int ascending(int a, int b) { return a - b; }
static int descending(int a, int b) { return b - a; }

/* Insertion sort by adjacent swaps. Testing j > 0 first keeps v[j - 1] inside the array, and equal
   elements are not swapped, so they keep their order. */
static void sort(int *v, int n, int (*cmp)(int, int))
{
    int i, j, t;
    for (i = 1; i < n; i++)
        for (j = i; j > 0 && cmp(v[j - 1], v[j]) > 0; j--) {
            t = v[j];
            v[j] = v[j - 1];
            v[j - 1] = t;
        }
}

static void show_all(const int *v, int n)
{
    int i;
    for (i = 0; i < n; i++) {
        put_int(v[i]);
        putchar(i + 1 < n ? ' ' : '\n');
    }
}

static long calls;
static void count(void) { calls++; }
static void twice(void (*f)(void)) { f(); (*f)(); }

int main(void)
{
    int v[6] = { 5, -2, 9, 0, 3, -7 };
    int i;
    binop f;

    for (i = 0; i < 4; i++)
        show("table", table[i](12, 5));
    show("fold+", fold(add, v, 6));
    show("fold-", fold(sub, v, 6));
    show("foldmax", fold(table[3], v, 6));
    show("pick*", pick('*')(6, 7));
    show("pick-", (*pick('-'))(6, 7));
    f = pick('?');
    show("pick?", f(-3, -8));
    show("f==max", f == max);
    show("f==add", f == add);
    for (i = 0; i < 3; i++) {
        putchar(commands[i].name);
        putchar('=');
        put_int(commands[i].run(4, 6));
        putchar('\n');
    }
    sort(v, 6, ascending);
    show_all(v, 6);
    sort(v, 6, descending);
    show_all(v, 6);
    twice(count);
    twice(&count);
    show("calls", calls);
    return 0;
}
