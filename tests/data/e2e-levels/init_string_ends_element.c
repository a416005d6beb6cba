/* Arrays of structures whose elements are given partly braced and partly
   flat, a string filling a member's char array exactly and the elements'
   last members left to be zero: the static data, and the local copy made
   from it. */
#include <stdio.h>

struct In { double d; int i; unsigned u; char s[6]; };
struct Out { struct In in; int (*f)(int); };

static int fa(int x) { return x + 100; }

struct Out g[2] = {{{1.0}}, 1.5, 1, 2u, "aa1yy"};
struct Out h[3] = {{{-2.25, -300, 65535u}}, 1.5, 100, 255u, "aa1yy", fa, {{{100.0}}, &fa}};

static void show(const char *name, const struct Out *o, int n)
{
    int k, j;
    for (k = 0; k < n; k++, o++) {
        printf("%s%d: %ld %d %u", name, k, (long)(o->in.d * 8), o->in.i, o->in.u);
        for (j = 0; j < 6; j++)
            printf(" %d", o->in.s[j]);
        printf(" %d\n", o->f ? o->f(1) : -1);
    }
}

int main(void)
{
    struct Out l[3] = {{{-2.25, -300, 65535u}}, 1.5, 100, 255u, "aa1yy", fa, {{{100.0}}, &fa}};
    show("g", g, 2);
    show("h", h, 3);
    show("l", l, 3);
    return 0;
}
