/* A local char array given a string shorter than the array: the elements
   after the string's terminator are zero, every time the block is entered
   (the previous call leaves other values in the same words). */
#include <stdio.h>

static void show(const char *name, const char *p, int n)
{
    int i;
    printf("%s:", name);
    for (i = 0; i < n; i++)
        printf(" %d", p[i]);
    printf("\n");
}

static void fill(char *p, int n)
{
    while (n-- > 0)
        *p++ = 'q';
}

static void check(int round)
{
    char a[6] = "by";
    unsigned char u[5] = "";
    signed char sc[4] = "z";
    char exact[3] = "ab";
    char nonul[2] = "ab";
    char unsized[] = "cd";
    char big[600] = "xy";
    int i, nonzero = 0;

    printf("round %d\n", round);
    show("a", a, 6);
    printf("u: %d %d %d %d %d\n", u[0], u[1], u[2], u[3], u[4]);
    printf("sc: %d %d %d %d\n", sc[0], sc[1], sc[2], sc[3]);
    show("exact", exact, 3);
    show("nonul", nonul, 2);
    printf("unsized: %d\n", (int)sizeof unsized);
    show("unsized", unsized, 3);
    for (i = 2; i < 600; i++)
        if (big[i] != 0)
            nonzero++;
    printf("big: %d %d %d nonzero %d\n", big[0], big[1], big[599], nonzero);
    fill(a, 6);
    fill((char *)u, 5);
    fill((char *)sc, 4);
    fill(exact, 3);
    fill(big, 600);
}

int main(void)
{
    check(1);
    check(2);
    return 0;
}
