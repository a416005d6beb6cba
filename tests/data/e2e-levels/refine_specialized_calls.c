/* Functions specialized at -o3 for a parameter that every live call passes
   the same constant: the arguments of calls that a known condition never
   evaluates must not run, and a function whose value nobody uses still
   calls with the right arguments. */
#include <stdio.h>

static int cnt;

static int tick(int v) { cnt += v; return v; }
static int three(void) { cnt += 3; return 3; }

/* Small enough to be inlined. */
static int mul(int v, int w) { return v * w; }
static int first(int x) { int k; k = x || mul(three(), x); return k; }

/* Not inlined: a loop. */
static int walk(int v, int w)
{
    int i, s = 0;
    for (i = 0; i < v; i++) {
        s += w;
        if (s > 100) s -= 7;
        cnt ^= s;
    }
    return s * w + v;
}
static int pick(int v, int w) { int i, s = 1; for (i = 0; i < w; i++) s = s * 3 + v; return s; }
static int drop(int a) { return walk(tick(a), 1); }

int main(void)
{
    int k, x = 0, y = 1, z = 0;

    /* mul's second parameter is 1 at the one live call */
    k = first(1);
    printf("%d %d\n", k, cnt);
    k = x && mul(tick(1), three());
    printf("%d %d\n", k, cnt);

    /* walk's second parameter is 1 at every live call */
    cnt = 0;
    k = walk(tick(2), 1);
    printf("%d %d\n", k, cnt);
    k = y || walk(tick(10), tick(20));
    printf("%d %d\n", k, cnt);
    k = z ? walk(tick(30), three()) : 5;
    printf("%d %d\n", k, cnt);
    k = (x && walk(1, three())) + (y ? 2 : walk(2, tick(40)));
    printf("%d %d\n", k, cnt);

    /* drop's value is never used: its return keeps the call */
    drop(5);
    drop(7);
    printf("%d\n", cnt);

    /* pick's first parameter is 2 at every live call */
    k = pick(2, 3);
    printf("%d %d\n", k, cnt);
    k = z && pick(tick(100), tick(3));
    printf("%d %d\n", k, cnt);
    return 0;
}
