/* expect 00000064 100: every check below holds, so main returns 100.
   Arguments of every kind bound to the parameters of expanded inline
   functions: char, unsigned, long, unsigned long, float, pointers to
   data, to structures and to functions; arguments with effects evaluated
   once; parameters changed inside the copy leave the caller's variables
   alone; a function with a static local is not integrated and keeps one
   counter; copies nested three deep and inside loops. */

struct node { int v; struct node *next; };

int hits;

static inline int lo(char c) { return c + 1; }
static inline unsigned half(unsigned u) { return u >> 1; }
static inline unsigned long wide(unsigned long a, unsigned long b) { return a * b; }
static inline long neg(long x) { return -x; }
static inline float mid(float a, float b) { return (a + b) * 0.5f; }
static inline int sum_list(struct node *p)
{
    int s = 0;
    while (p) {
        s += p->v;
        p = p->next;
    }
    return s;
}
static inline int apply(int (*f)(int), int v) { return f(v); }
static inline int dec(int n) { n -= 1; return n; }
static inline void incr(int *p) { (*p)++; }
static inline int sq(int x) { return x * x; }
static inline int cube(int x) { return sq(x) * x; }
static inline int poly(int x) { return cube(x) + sq(x) + x; }
static inline int counter(void) { static int n; return ++n; }
static inline int note(int v) { hits++; return v; }
static inline int first_neg(int *a, int n)
{
    int i;
    for (i = 0; i < n; i++)
        if (a[i] < 0)
            return a[i];
    return 0;
}

int triple(int v) { return 3 * v; }

int main(void)
{
    char c = 'A';
    unsigned u = 40001u;
    unsigned long ul;
    long l;
    float f;
    struct node n1, n2, n3;
    int v = 5;
    int i = 4;
    int a[4] = {3, 1, -7, -2};
    int k;
    int total = 0;

    n1.v = 1; n1.next = &n2;
    n2.v = 2; n2.next = &n3;
    n3.v = 3; n3.next = 0;
    if (lo(c) != 66) return 1;
    if (half(u) != 20000u) return 2;
    ul = wide(70000ul, 3ul);
    if (ul != 210000ul) return 3;
    l = neg(100000L);
    if (l != -100000L) return 4;
    f = mid(1.5f, 2.5f);
    if (f != 2.0f) return 5;
    if (sum_list(&n1) != 6) return 6;
    if (sum_list(0) != 0) return 7;
    if (apply(triple, 7) != 21) return 8;
    if (dec(v) != 4 || v != 5) return 9;
    incr(&v);
    if (v != 6) return 10;
    if (sq(i++) != 16 || i != 5) return 11;
    if (poly(2) != 14) return 12;
    if (poly(-1) != -1) return 13;
    counter();
    counter();
    if (counter() != 3) return 14;
    if (note(note(5)) != 5 || hits != 2) return 15;
    for (k = 0; k < 4; k++)
        total += sq(k) + first_neg(a + k, 4 - k);
    /* squares 0 + 1 + 4 + 9, first negatives -7, -7, -7, -2 */
    if (total != -9) return 16;
    return 100;
}
