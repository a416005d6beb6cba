/* expect 000017A3 163: main returns 6051 = fb's 6 * 1000 + fa's 5 * 10 + 1.
   Labels of a constant switch: the end of an if inside case 2 is merged
   into the default label that follows it, which the switch itself never
   jumps to. The default's code is still reached by the if's jump (fa: 5
   when c is 0), and it starts with ARP unknown, whatever register the jump
   left selected (fb: the long comparison jumps there with the pointer to
   gs[1].b selected, the call's path with the frame's pointer). */
struct S { int a; long b; int v[4]; } gs[2];
unsigned long ck = 100uL;
long gl = 1;
int c;

int fa(void)
{
    int r = 0;
    switch (2) {
    case 2:
        if (c) { r = 1; break; }
    default:
        r += 5;
    }
    return r;
}

int g(int x, int y) { return x + y; }

int fb(void)
{
    int t = 6;
    int *p = &t;
    int ri = 0;
    switch (2) {
    case 2:
        if (gl >= gs[1].b)
            ri = g(*p & 3, gs[*p & 1].v[1] % 64);
    default:
        /* (100 ^ 0FFFFFFFBh) * 3 + 7 = 0FFFFFF9Fh * 3 + 7 = 0FFFFFEE4h */
        ck = (ck ^ (unsigned long)(-gs[1].v[1])) * 3uL + 7uL;
    }
    return t + ri;
}

int main(void)
{
    int r = fa() * 10;
    c = 1;
    r += fa();
    gs[1].b = 2;      /* 1 >= 2 is false: the call is skipped */
    gs[1].v[1] = 5;
    r += fb() * 1000;
    if (gs[1].b != 2L) return 1;
    if (ck != 0xFFFFFEE4uL) return 2;
    return r;
}
