/* Structures: passed to and returned from functions by value, assigned
   whole, nested, in arrays, through pointers, and with long, char and
   array members; a callee's changes to its copy stay in the copy. */
#include "out.h"

/* Passes structures through small functions and prints both the results and the originals, so a
   copy can be told from a change in place. make, add, grow and opened return new values, while
   deposit and the pointer pp write to the caller's object. Later output depends on earlier writes
   to frames, whose second element is altered before the closing loop. */
struct point { int x, y; };
struct rect { struct point lo, hi; char tag; };
struct account { long balance; int id; char name[6]; };

struct point origin = { 0, 0 };
struct rect frames[2] = { { { 1, 2 }, { 5, 8 }, 'a' }, { { -3, -3 }, { 3, 3 }, 'b' } };

static struct point make(int x, int y)
{
    struct point p;
    p.x = x;
    p.y = y;
    return p;
}

/* Uses its own copy of a as the accumulator: p stays (3, -4) while the result is (13, 16). */
static struct point add(struct point a, struct point b)
{
    a.x += b.x;
    a.y += b.y;
    return a;
}

static long area(struct rect r)
{
    /* The cast makes the product long. The grown rectangle is 204 by 206, and 42024 would overflow
       a 16-bit int, though each difference must still fit in one. */
    return (long)(r.hi.x - r.lo.x) * (r.hi.y - r.lo.y);
}

static struct rect grow(struct rect r, int by)
{
    r.lo.x -= by;
    r.lo.y -= by;
    r.hi.x += by;
    r.hi.y += by;
    r.tag = 'g';
    return r;
}

static void deposit(struct account *a, long amount)
{
    a->balance += amount;
}

static struct account opened(int id)
{
    struct account a;
    a.balance = 50000L;
    a.id = id;
    a.name[0] = 'a';
    a.name[1] = 'c';
    /* Turns id into one digit, so it must be 0 to 9; 7 makes the name "ac7". */
    a.name[2] = (char)('0' + id);
    a.name[3] = '\0';
    return a;
}

static void show_point(const char *name, struct point p)
{
    put_str(name);
    putchar('=');
    put_int(p.x);
    putchar(',');
    put_int(p.y);
    putchar('\n');
}

int main(void)
{
    struct point p, q;
    struct rect r, g;
    struct account acc, copy;
    struct point *pp;
    int i;

    p = make(3, -4);
    q = add(p, make(10, 20));
    show_point("p", p);
    show_point("q", q);
    show_point("origin", origin);
    q = origin;
    show_point("q=origin", q);

    show("area0", area(frames[0]));
    show("area1", area(frames[1]));
    r = frames[0];
    g = grow(r, 100);
    show("grown", area(g));
    show("orig", area(r));
    putchar(g.tag);
    putchar(r.tag);
    putchar('\n');
    show_point("g.lo", g.lo);

    acc = opened(7);
    /* Taken before the deposits, so copy keeps 50000 while acc reaches 105000. */
    copy = acc;
    deposit(&acc, 25000L);
    deposit(&acc, 30000L);
    show("acc", acc.balance);
    show("copy", copy.balance);
    show("id", acc.id);
    put_str(acc.name);
    putchar('\n');

    /* Points into the global array itself, so hi becomes (40, 5) and the area goes from 36 to 43 *
       8 = 344. */
    pp = &frames[1].hi;
    pp->x = 40;
    (*pp).y += 2;
    show("area1'", area(frames[1]));
    for (i = 0; i < 2; i++) {
        /* The arguments are copied before the assignment, so lo can be both operand and target;
           the new corners are (6, 10) and (37, 2). */
        frames[i].lo = add(frames[i].lo, frames[i].hi);
        show_point("lo", frames[i].lo);
    }
    return 0;
}
