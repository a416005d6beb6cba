/* expect 00000064 100: every check below holds, so main returns 100.
   Inline functions of every kind expanded at their calls: pointer, long
   and char parameters, locals named like the caller's, returns from
   loops and switches, addresses of the inlined body's locals, calls in
   argument lists and conditions, nested expansions, calls under && and
   ?: that must not run, a function whose address is taken, one called
   before its body is seen, with fewer arguments or a long for a pointer
   (kept as calls, so compiled), a plain inline one and a structure result. */

int count;
int g;
int table[6] = {4, 8, 15, 16, 23, 42};

static inline int early(int x);

int called_first(void) { return early(6); }

static inline int get(int *p) { if (p) return *p; return -1; }

static inline long scale(long a, int k) { long t = a * k; return t + 1; }

static inline int find(int *a, int n, int key)
{
    int i;
    for (i = 0; i < n; i++) {
        if (a[i] == key)
            return i;
    }
    return -1;
}

static inline int bump(void) { return ++count; }

static inline int sq(int x) { int t = x * x; return t; }

static inline int add(int a, int b) { return a + b; }

static inline int quad(int x) { return sq(sq(x)); }

static inline int through(int v)
{
    int t = v;
    int *q = &t;
    *q += 10;
    return t;
}

static inline void store(int *p, int v)
{
    if (!p)
        return;
    *p = v;
}

static inline int pick(int c)
{
    switch (c) {
    case 1: return 10;
    case 2: return 20;
    default: break;
    }
    return 30;
}

static inline int skip_odd(int n)
{
    int s = 0;
    int i = 0;
again:
    if (i >= n)
        goto done;
    if (i & 1) {
        i++;
        goto again;
    }
    s += i;
    i++;
    goto again;
done:
    return s;
}

static inline int setg(int v) { g = v; return g++; }

static inline int early(int x) { return x * 7; }

static inline unsigned lowbyte(unsigned v) { return v & 0xFF; }

inline int twice(int x) { return x + x; }

struct pair { int a, b; };

static inline struct pair make(int a) { struct pair p; p.a = a; p.b = a + 1; return p; }

static inline int keep(int x) { return x + 2; }

int other(int v) { return v - 1; }

int fewer(void)
{
    int add();
    int get();
    long l = 0;
    add(5);
    return get(l);
}

int main(void)
{
    int v = 7;
    int t = 3;
    int x = 2;
    int i;
    int sum = 0;
    long big;
    int (*fp)(int);
    struct pair pr;

    if (get(0) != -1) return 1;
    if (get(&v) != 7) return 2;
    big = scale(40000L, 3);
    if (big != 120001L) return 3;
    if (scale(-1, 5) != -4L) return 4;
    if (find(table, 6, 16) != 3) return 5;
    if (find(table, 6, 5) != -1) return 6;
    /* The body's own t and x do not touch the caller's. */
    if (sq(t + 1) != 16 || t != 3 || x != 2) return 7;
    if (add(sq(2), sq(3)) != 13) return 8;
    if (other(sq(x)) != 3) return 9;
    if (quad(x) != 16) return 10;
    for (i = 0; i < 3; i++)
        sum += through(i);
    if (sum != 33) return 11;
    store(&v, 9);
    store(0, 5);
    if (v != 9) return 12;
    if (pick(1) + pick(2) + pick(7) != 60) return 13;
    if (skip_odd(7) != 12) return 14;
    setg(4);
    if (g != 5) return 15;
    /* Not evaluated: the right of && and the arm of ?: not taken. */
    if (x == 0 && bump()) return 16;
    sum = x ? 1 : bump();
    if (count != 0 || sum != 1) return 17;
    if (bump() != 1 || bump() + bump() != 5 || count != 3) return 18;
    while (bump() < 6)
        sum++;
    if (count != 6 || sum != 3) return 19;
    if (called_first() != 42) return 20;
    if (early(2) != 14) return 21;
    if (lowbyte(0x1234) != 0x34) return 22;
    if (twice(21) != 42) return 23;
    pr = make(4);
    if (pr.a != 4 || pr.b != 5) return 24;
    fp = keep;
    if (fp(1) != 3 || keep(5) != 7) return 25;
    if (fewer() != -1) return 26;
    return 100;
}
