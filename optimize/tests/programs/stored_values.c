/* expect 00000064 100: every check below holds, so main returns 100.
   Values stored to memory and read back in one block: through pointers of
   each type and character pointers that may reach them, across calls that
   change globals, in members of structures (one member stored, another
   read), and volatile objects read again each time. */
struct S { int a; int b; long l; char c; };
struct S s, t;
int g, h;
long lg;
char cg;
unsigned ug;
float fg;
volatile int vg;
int fails = 0;

void check(int got, int want)
{
    if (got != want) fails = fails + 1;
}

void bump(void)
{
    g = g + 1;
    s.a = s.a + 10;
}

int through_int(int *p)
{
    int y;
    g = 5;
    *p = 7;             /* p may be &g */
    y = g;
    return y;
}

int through_char(char *p)
{
    int y;
    cg = 3;
    *p = 9;
    y = cg;
    return y;
}

long through_long(long *p)
{
    long y;
    lg = 100000L;
    *p = 5L;
    y = lg;
    return y;
}

unsigned through_unsigned(unsigned *p)
{
    unsigned y;
    ug = 40000u;
    *p = 1u;
    y = ug;
    return y;
}

int float_store(float *p)
{
    fg = 2.5f;
    *p = 4.0f;
    return (int)(fg * 2.0f);
}

int members(int x, int y)
{
    int r;
    s.a = x + y;        /* kept in a temporary for the read below */
    s.b = 4;            /* another member: s.a stays known */
    r = s.a;
    s.l = 70000L;
    r = r + s.b;
    return r;
}

int member_call(int x)
{
    int r;
    s.a = x;
    bump();             /* changes s.a */
    r = s.a;
    return r;
}

int global_call(void)
{
    int r;
    g = 3;
    bump();
    r = g;
    g = 8;
    g = 9;              /* the store of 8 is never read */
    return r * 10 + g;
}

int volatiles(void)
{
    int r;
    vg = 1;
    r = vg;
    vg = 2;
    vg = 3;
    return r + vg;
}

int overwritten(void)
{
    s.a = 3;
    s.c = 1;
    s.c = 2;
    t.a = 5;
    t = s;              /* reads all of s */
    s.a = 6;
    return t.c * 10 + t.a;
}

int middle_read(void)
{
    char *cp;
    s.a = 1;
    s.b = 2;
    cp = (char *)&s.b;
    *cp = 7;            /* a character pointer into s */
    return s.a * 10 + s.b;
}

long other_long;
unsigned other_unsigned;
float other_float;

int main(void)
{
    check(through_int(&g), 7);
    check(through_int(&h), 5);
    check(through_char(&cg), 9);
    check(through_char((char *)&h), 3);
    check(h, 9);
    check((int)(through_long(&lg) - 5L), 0);
    check((int)(through_long(&other_long) - 100000L), 0);
    check(through_unsigned(&ug) == 1u, 1);
    check(through_unsigned(&other_unsigned) == 40000u, 1);
    check(float_store(&fg), 8);
    check(float_store(&other_float), 5);
    check(members(2, 3), 9);
    check(member_call(4), 14);
    check(global_call(), 49);
    check(volatiles(), 4);
    check(overwritten(), 23);
    check(middle_read(), 17);
    return fails == 0 ? 100 : fails;
}
