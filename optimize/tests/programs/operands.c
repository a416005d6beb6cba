/* expect 00000064 100: commas and constant stores inside operands, member
   accesses through pointers and addresses of members, absolute values.
   Each check that fails adds one to `bad`; with none failing the program
   returns 100. */
struct pt { int x; long y; int z; };
struct pt s, t[3];
int bad, calls, g;

void check(int got, int want) { if (got != want) bad++; }
/* Takes longs because passing 70000 through check would narrow it to a 16-bit int. */
void checkl(long got, long want) { if (got != want) bad++; }
/* The running count lets main see that a call whose value a comma discards still ran, and ran just
   once. */
int bump(void) { calls++; return calls; }
int add2(int u, int v) { return u + v; }

int main(void)
{
    int a, b, k;
    int *ip;
    long *lp;
    struct pt *p;

    a = 5;
    b = (bump(), a) + 10;          check(b, 15); check(calls, 1);
    b = a * (bump(), 3);           check(b, 15); check(calls, 2);
    b = (g = 7) + a;               check(b, 12); check(g, 7);
    b = a - (g = 2);               check(b, 3);  check(g, 2);
    b = -(bump(), a);              check(b, -5); check(calls, 3);
    b = ((g = 4) << 2) | 1;        check(b, 17);
    /* The assignment yields 0, so the test is 0 + 5 and takes the first arm; g must still be
       stored. */
    if ((g = 0) + a) b = 1; else b = 2;
    check(b, 1); check(g, 0);
    b = (a, bump(), a + 1);        check(b, 6);  check(calls, 4);
    b = add2(a, (bump(), 3));      check(b, 8);  check(calls, 5);
    /* The two arguments touch different variables, so either evaluation order gives 6 + 6; a is
       left at 2. */
    b = add2((g = 1, bump()), (a = 2, a + 4));   check(b, 12); check(calls, 6); check(g, 1);
    /* Restores 5, since the last absolute value below needs 1 - a to be -4. */
    a = 5;

    p = &s;
    (*p).x = 11;                   check(s.x, 11);
    (&s)->z = 12;                  check(s.z, 12);
    ip = &p->z;                    check(*ip, 12);
    lp = &t[2].y;
    *lp = 70000L;                  checkl(t[2].y, 70000L);
    p = &t[1];
    ip = &(*p).x;
    *ip = -3;                      check(t[1].x, -3);
    ip = &*ip;                     check(*ip, -3);
    check(*&s.z, 12);

    k = -9;
    b = k < 0 ? -k : k;            check(b, 9);
    k = 9;
    b = k < 0 ? -k : k;            check(b, 9);
    /* The lowest 16-bit value whose negation still fits an int; -32768 would overflow. */
    k = -32767;
    b = k < 0 ? -k : k;            check(b, 32767);
    b = (1 - a) < 0 ? -(1 - a) : (1 - a);   check(b, 4);
    return bad == 0 ? 100 : bad;
}
