/* expect 00000064 100: every check below holds, so main returns 100.
   A test repeated inside the branch of an earlier one is decided by it only
   while nothing between may change what it compares: stores through int,
   long and char pointers into structures, arrays and globals, calls that
   change globals and assignments keep the inner test; a test that the
   outer one decides goes. */
struct S { int a; int b; };
int gi;
long gl;
int arr[4];
struct S gs;

void set_gi(int v) { gi = v; }

int decision(int c)
{
    struct S s;
    int *p, x, y;
    s.a = 1;
    s.b = 2;
    /* p may point at either member, so the store through it must count as a possible change of
       s.a. With c = 2 x is 1 and y is 5, giving 105; with c = 0 s.b takes the store and the result
       is 1. */
    p = c ? &s.a : &s.b;
    if (c > 1) x = s.a; else x = 0;
    *p = 5;
    y = s.a;
    return x * 100 + y;
}

int through_int(int *p)
{
    int r = 0;
    if (gi < 10) {
        *p = 20;
        if (gi < 10) r = 1; else r = 2;
    }
    return r;
}

int member_int(struct S *sp, int *p)
{
    int r = 0;
    if (sp->a == 3) {
        *p = 4;
        if (sp->a == 3) r = 1; else r = 2;
    }
    return r;
}

/* Both outcomes of the inner test are reachable: c = 1 turns s.a into 7 and returns 2, c = 0
   changes only s.b and returns 1. */
int local_member(int c)
{
    struct S s;
    int *p;
    int r = 0;
    s.a = 3;
    s.b = 3;
    p = c ? &s.a : &s.b;
    if (s.a == 3) {
        *p = 7;
        if (s.a == 3) r = 1; else r = 2;
    }
    return r;
}

int through_long(long *lp)
{
    int r = 0;
    if (gl > 100L) {
        *lp = 5L;
        if (gl > 100L) r = 1; else r = 2;
    }
    return r;
}

/* One byte is enough to change the int compared: whichever byte of the 9 becomes 1, the value is
   no longer 9. */
int through_char(char *cp)
{
    int r = 0;
    if (arr[1] == 9) {
        *cp = 1;
        if (arr[1] == 9) r = 1; else r = 2;
    }
    return r;
}

/* The result 2 relies on the low byte being stored first: clearing it turns 7 into 0. */
int global_member(char *cp)
{
    int r = 0;
    if (gs.b != 0) {
        *cp = 0;
        if (gs.b != 0) r = 1; else r = 2;
    }
    return r;
}

int array_element(int *p, int i)
{
    int r = 0;
    if (arr[i] < 50) {
        *p = 60;
        if (arr[i] < 50) r = 1; else r = 2;
    }
    return r;
}

int after_call(void)
{
    int r = 0;
    if (gi == 1) {
        set_gi(2);
        if (gi == 1) r = 1; else r = 2;
    }
    return r;
}

int assigned(int x)
{
    int r = 0;
    if (x < 10) {
        /* x is 25 here for an argument of 5, so the outer x < 10 says nothing about the inner test
           and r becomes 2. */
        x = x + 20;
        if (x < 20) r = 1; else r = 2;
    }
    return r;
}

int nested(int x)
{
    int r = 0;
    if (x < 10) {
        if (x < 20) r = 1; else r = 2;
    }
    return r;
}

int equal_then_unequal(int x)
{
    int r = 0;
    if (x == 5) {
        if (x != 3) r = 1; else r = 2;
    }
    return r;
}

/* Each outer test implies the inner one, u > 65000 being the same as u >= 65001, so 2 and 4 are
   never returned. */
int unsigned_bounds(unsigned u)
{
    if (u < 5u) {
        if (u <= 5u) return 1;
        return 2;
    }
    if (u > 65000u) {
        if (u >= 65001u) return 3;
        return 4;
    }
    return 5;
}

/* Reaching the second test means x < 10, which makes x > 20 false and the last test true; r = 2
   can't happen. */
int false_side(int x)
{
    int r = 0;
    if (x >= 10) r = 1;
    else if (x > 20) r = 2;
    else if (x < 10) r = 3;
    return r;
}

int in_loop(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        if (i < n) s += 1; else s += 100;
        /* This breaks the loop condition in mid-body, so the next test must be made afresh. For n
           = 10 the sum is 11 + 11 + 1 = 23. */
        if (i == 2) i = n + 5;
        if (i < n) s += 10;
    }
    return s;
}

/* The bounds sit at the ends of a 16-bit int, where only -32768 is below -32767 and only 32767
   above 32766. Adjusting a constant by one must not wrap round. */
int edges(int x)
{
    int r = 0;
    if (x < -32767) {
        if (x <= -32768) r = 1; else r = 2;
    }
    if (x > 32766) {
        if (x >= 32767) r += 10; else r += 20;
    }
    return r;
}

int main(void)
{
    int bad = 0;
    if (decision(2) != 105 || decision(0) != 1) bad |= 1;
    gi = 5;
    if (through_int(&gi) != 2) bad |= 2;
    gs.a = 3;
    if (member_int(&gs, &gs.a) != 2) bad |= 4;
    if (local_member(1) != 2 || local_member(0) != 1) bad |= 8;
    gl = 200L;
    if (through_long(&gl) != 2) bad |= 16;
    arr[1] = 9;
    if (through_char((char *)&arr[1]) != 2) bad |= 32;
    gs.b = 7;
    if (global_member((char *)&gs.b) != 2) bad |= 64;
    arr[2] = 3;
    if (array_element(&arr[2], 2) != 2) bad |= 128;
    gi = 1;
    if (after_call() != 2) bad |= 256;
    if (assigned(5) != 2 || nested(5) != 1 || nested(15) != 0) bad |= 512;
    if (equal_then_unequal(5) != 1 || equal_then_unequal(3) != 0) bad |= 1024;
    if (unsigned_bounds(3u) != 1 || unsigned_bounds(65535u) != 3 || unsigned_bounds(9u) != 5) bad |= 2048;
    if (false_side(5) != 3 || false_side(25) != 1) bad |= 4096;
    if (in_loop(10) != 23 || in_loop(0) != 0) bad |= 8192;
    if (edges(-32768) != 1 || edges(32767) != 10 || edges(0) != 0) bad |= 16384;
    /* Every failed check has set its own bit, so the result less 100 tells which ones failed. */
    return 100 + bad;
}
