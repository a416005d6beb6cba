/* Code generator faults seen in random programs, one case each:
   c1  a long updated by ^= with (g3 || f()): the call runs on one path
       only, and the pointer to the long is still right on both paths;
   c2  a long division by the old value of a counter (m--) inside a
       comparison that is kept for its side effects;
   c3  a function after one that passes two structures by value (the
       copies' labels and the next function's labels differ);
   c4  a long shifted by a constant of 32 or more compiles (the value is
       not checked: it is undefined), and a shift by 31 stays exact;
   c5  a statement whose comma operands come before further uses of the
       same pointer in that statement. */
#include <stdio.h>

int g3;
int calls;
long gl = 0x12345678L;

int f(void)
{
    calls++;
    return g3 + 7;
}

void xor_or(long *p)
{
    *p ^= (g3 || f());
}

long g = 100000L;
int y = 1;
int cnt;

int div_kept(int k)
{
    int m = k;
    while (m) {
        if (m) cnt++;
        (g / m--) > 3 && y;
        if (m) cnt++;
    }
    return cnt;
}

int div_both(int k)
{
    int m = k;
    while (m) {
        if (m) cnt++;
        (g / m--) > (g / m--);
        if (m) cnt++;
    }
    return cnt;
}

struct S { int v[6]; };
struct S s1, s2;
struct S *p1 = &s1, *p2 = &s2;

int take(struct S a, struct S b) { return a.v[0] + b.v[5]; }
int pass_two(void) { return take(*p1, *p2); }
int after(int x, int w) { return (x > 3 && w < 2) ? x : w; }

long lv = -8L;
unsigned long ulv = 0x80000000UL;
long big_shifts(void)
{
    long a = lv << 40;
    long b = lv >> 33;
    unsigned long c = ulv >> 32;
    a = a + b + (long)c;
    return (lv >> 31) + (long)(ulv >> 31);
}

int arr[8];
int *gp = &arr[6];
int **g83 = &gp;

void comma_uses(void)
{
    int *p = arr;
    *p = (cnt++, *p) + **g83 + (cnt++, *p);
}

int main(void)
{
    long x = 6;
    int i;

    g3 = 0; xor_or(&x); printf("c1 %ld %d\n", x, calls);
    g3 = 1; xor_or(&x); printf("c1 %ld %d\n", x, calls);
    g3 = 0; xor_or(&gl); printf("c1 %lx %d\n", gl, calls);

    cnt = 0;
    printf("c2 %d", div_kept(5));
    cnt = 0;
    printf(" %d\n", div_both(6));

    s1.v[0] = 5; s2.v[5] = 7;
    printf("c3 %d %d %d\n", pass_two(), after(4, 1), after(1, 9));

    printf("c4 %ld\n", big_shifts());

    for (i = 0; i < 8; i++) arr[i] = i + 1;
    cnt = 0;
    comma_uses();
    printf("c5 %d %d\n", arr[0], cnt);
    return 0;
}
