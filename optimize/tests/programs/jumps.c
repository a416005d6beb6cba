/* expect 0000002A 42: jumps through blocks that only jump, arms that meet,
   and neighbouring assignments to one local; every check that fails adds
   its bit to 42. chain2(1) passes two gotos to 7; chain17(5) passes
   seventeen gotos to 5 + 5 = 10, chain17(0) returns 0; dead(3): x = 2 then
   2 + 3 = 5; combined(4): (4 + 1) * 3 = 15; square(5): x = 5; x = x * x is
   25; wrap(32767): 32767 + 1 is -32768 in 16 bits; through(): x = 1 read
   back through a pointer, x = 1 + 1 = 2; lwide(3): 3 * 65536 = 196608;
   half(3): 3 * 0.5 = 1.5, doubled 3; empty arms keep the call: calls = 2. */
int calls;
int bad;

void check(int ok, int bit)
{
    if (!ok)
        bad |= bit;
}

int side(void)
{
    calls++;
    return calls & 1;
}

int chain2(int n)
{
    if (n)
        goto a;
    return 1;
a:
    goto b;
b:
    goto c;
c:
    return 7;
}

int chain17(int n)
{
    if (n > 3)
        goto l1;
    return 0;
l1: goto l2;
l2: goto l3;
l3: goto l4;
l4: goto l5;
l5: goto l6;
l6: goto l7;
l7: goto l8;
l8: goto l9;
l9: goto l10;
l10: goto l11;
l11: goto l12;
l12: goto l13;
l13: goto l14;
l14: goto l15;
l15: goto l16;
l16: goto l17;
l17: goto l18;
l18:
    return n + 5;
}

int dead(int a)
{
    int x;
    x = 1;
    x = 2;
    return x + a;
}

int combined(int a)
{
    int x;
    x = a;
    x = x + 1;
    x = x * 3;
    return x;
}

int square(int a)
{
    int x;
    x = a;
    x = x * x;
    return x;
}

int wrap(int a)
{
    int x;
    x = a;
    x = x + 1;
    return x < 0;
}

int through(void)
{
    int x;
    int *p;
    p = &x;
    x = 1;
    x = *p + 1;
    return x;
}

long lwide(int a)
{
    long x;
    x = a;
    x = x * 65536L;
    return x;
}

int half(int a)
{
    float f;
    f = a;
    f = f * 0.5f;
    return (int)(f * 2.0f) == 3 && f > 1.25f && f < 1.75f;
}

int loops(int n)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++) {
        if (i == 2)
            continue;
        for (j = 0; j < n; j++) {
            if (j == i)
                break;
            s++;
        }
    }
    return s;
}

int main(void)
{
    int v = 9;
    check(chain2(1) == 7 && chain2(0) == 1, 1);
    check(chain17(5) == 10 && chain17(0) == 0, 2);
    check(dead(3) == 5 && combined(4) == 15, 4);
    check(square(5) == 25 && wrap(32767) == 1 && wrap(5) == 0, 8);
    check(through() == 2 && lwide(3) == 196608L, 16);
    check(half(3), 32);
    if (side())
        ;
    else
        ;
    if (v)
        ;
    if (side() || v)
        ;
    /* loops(4): i = 0 counts 0, 1 counts 1, 2 skipped, 3 counts 3 */
    check(calls == 2 && loops(4) == 4, 64);
    return 42 + bad;
}
