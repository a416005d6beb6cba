/* Pointers and arrays: indexing and pointer arithmetic, pointer
   differences and comparisons, two-dimensional arrays and arrays of
   pointers, pointers to pointers, writes through pointers, walking a
   string, long elements. */
#include "out.h"

/* Builds arrays, changes them through pointers in small helpers, and prints elements to show where
   each write landed. The steps in main depend on one another: a is reversed, then raised through
   slots, then overwritten through set_through, while p and q are reused for different arrays. The
   expected numbers therefore hold only in this order. */
int grid[3][4];
long longs[5] = { 1L, -70000L, 100000L, 3L, -5L };
char text[] = "pointer walk";
int *slots[3];

static void swap(int *x, int *y)
{
    int t = *x;
    *x = *y;
    *y = t;
}

/* The count is tested before it is decremented, so n of 0 or less reads nothing and returns 0. */
static int sum(const int *p, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *p++;
    return s;
}

/* Both bounds are inclusive. The pointers meet or cross in the middle, so eight elements take four
   swaps and a middle element of an odd run stays put. */
static void reverse(int *lo, int *hi)
{
    while (lo < hi)
        swap(lo++, hi--);
}

static int count_char(const char *s, int c)
{
    int n = 0;
    for (; *s; s++)
        if (*s == c)
            n++;
    return n;
}

/* Takes the address of the caller's pointer so that it can advance it; two calls starting at a
   write a[0] and a[1] and leave p - a at 2. */
static void set_through(int **pp, int v)
{
    **pp = v;
    (*pp)++;
}

int main(void)
{
    int a[8], i, j, *p, *q, x = 1, y = 2;
    long total;
    char *c;

    for (i = 0; i < 8; i++)
        a[i] = i * i - 10;
    show("sum", sum(a, 8));
    show("sum+2", sum(a + 2, 3));
    p = &a[5];
    show("*p", *p);
    show("p[-2]", p[-2]);
    show("*(p+1)", *(p + 1));
    q = a;
    /* Pointer differences count elements, not chars, so this is 5 and the reverse is -5. */
    show("p-q", p - q);
    show("q-p", q - p);
    show("p>q", p > q);
    show("p==&a[5]", p == &a[5]);
    reverse(a, a + 7);
    show("a[0]", a[0]);
    show("a[7]", a[7]);
    show("a[3]", a[3]);

    swap(&x, &y);
    show("x", x);
    show("y", y);

    for (i = 0; i < 3; i++)
        for (j = 0; j < 4; j++)
            grid[i][j] = 10 * i + j;
    show("grid[2][3]", grid[2][3]);
    show("grid[1]+2", *(grid[1] + 2));
    p = &grid[0][0];
    show("flat[9]", p[9]);
    show("rowsum1", sum(grid[1], 4));

    slots[0] = &a[0];
    slots[1] = &x;
    slots[2] = &grid[2][0];
    for (i = 0; i < 3; i++)
        *slots[i] += 1000;
    show("a[0]", a[0]);
    show("x", x);
    show("grid[2][0]", grid[2][0]);

    p = a;
    set_through(&p, 77);
    set_through(&p, 78);
    show("a[0]", a[0]);
    show("a[1]", a[1]);
    show("p-a", p - a);

    total = 0;
    for (i = 0; i < 5; i++)
        total += longs[i];
    show("longs", total);
    show("longs[1]", *(longs + 1));

    show("count t", count_char(text, 't'));
    /* Stops only at a space, so text must contain one; here it is at index 7, and c is used
       afterwards to overwrite it. */
    for (c = text; *c != ' '; c++)
        ;
    show("space at", c - text);
    *c = '_';
    put_str(text);
    putchar('\n');
    /* sizeof text is 13 with the terminator, so this is index 11, the final 'k'; c[-3] is then the
       'w' at index 8. */
    c = &text[sizeof text - 2];
    putchar(*c);
    putchar(c[-3]);
    putchar('\n');
    return 0;
}
