/* expect 00000064 100: every field read back as C stores it in a 16-bit
   word. Each check that fails adds one to `bad`; with none failing the
   program returns 100. A value stored into a field keeps its low bits: a
   signed field reads them back sign-extended from the field's top bit. */
struct inner {
    unsigned lo : 4;
    int mid : 6;
    unsigned hi : 6;
};
struct B {
    int s3 : 3;
    unsigned u5 : 5;
    int s8 : 8;
    unsigned u16 : 16;
    int s1 : 1;
    unsigned u1 : 1;
    int s14 : 14;
    struct inner in;
    int w16 : 16;
};
struct B b, c;
int bad;
int calls;

void check(int got, int want) { if (got != want) bad++; }
void checku(unsigned got, unsigned want) { if (got != want) bad++; }
int nine(void) { calls++; return 9; }

void stores(struct B *p)
{
    b.s3 = 5;          /* 101: -3 */
    b.u5 = 33;         /* 1 */
    b.s8 = 200;        /* -56 */
    b.u16 = 0xFFFF;
    b.s1 = 1;          /* -1 */
    b.u1 = 3;          /* 1 */
    b.s14 = -5000;
    b.w16 = -2;
    p->in.lo = 0x1E;   /* 14 */
    p->in.mid = -32;
    p->in.hi = 63;
    c.u5 = 0;
    c.u5 = 31;
}

void reads(struct B *p)
{
    check(b.s3, -3);
    checku(b.u5, 1);
    check(b.s8, -56);
    checku(b.u16, 0xFFFF);
    check(b.s1, -1);
    checku(b.u1, 1);
    check(b.s14, -5000);
    check(b.w16, -2);
    checku(p->in.lo, 14);
    check(p->in.mid, -32);
    checku(b.in.hi, 63);
    checku(c.u5, 31);
    check(c.s3, 0);
    check(c.s8, 0);
}

void compounds(void)
{
    b.u5 += 30;  checku(b.u5, 31);
    b.u5 += 1;   checku(b.u5, 0);
    b.s3 -= 1;   check(b.s3, -4);
    b.s3 -= 1;   check(b.s3, 3);     /* -5 keeps its low bits 011 */
    b.s3 *= 2;   check(b.s3, -2);    /* 6 is 110 */
    b.u5 = 7;
    b.u5 *= 4;   checku(b.u5, 28);
    b.u5 /= 4;   checku(b.u5, 7);
    b.u5 %= 4;   checku(b.u5, 3);
    b.u5 <<= 2;  checku(b.u5, 12);
    b.u5 >>= 1;  checku(b.u5, 6);
    b.s8 /= 2;   check(b.s8, -28);
    b.s8 >>= 2;  check(b.s8, -7);
    b.u5 &= 5;   checku(b.u5, 4);
    b.u5 |= 3;   checku(b.u5, 7);
    b.u5 ^= 0x1F; checku(b.u5, 24);
    b.u5 = b.u5 ^ 31; checku(b.u5, 7);
    b.u1++;      checku(b.u1, 0);
    b.u1 += 3;   checku(b.u1, 1);
    b.s1++;      check(b.s1, 0);
    b.s1--;      check(b.s1, -1);
    b.u5 = b.s3; checku(b.u5, 30);   /* -2 in five bits */
    b.s14 += 9000; check(b.s14, 4000);
    b.w16 -= 30000; check(b.w16, -30002);
    /* the neighbours of every changed field are unchanged */
    check(b.s3, -2);
    check(b.s8, -7);
    checku(b.u16, 0xFFFF);
}

int tests(void)
{
    int n = 0;
    b.u5 = 0;
    if (b.u5) n += 1;
    if (!b.u5) n += 2;
    b.s3 = -1;
    if (b.s3 < 0) n += 4;
    if (b.s3 >= 0) n += 8;
    if (b.s8 <= -7) n += 16;
    if (b.s8 > -7) n += 32;
    if (b.s3 == -1 && b.u5 == 0) n += 64;
    if (0 < b.s14) n += 128;
    if (b.u16 > 65534u) n += 256;
    b.u5 = 3;
    b.s3 = 3;
    if (b.u5 == 3) n += 512;
    if (b.s3 != 3) n += 1024;
    if (2 == b.s3) n += 2048;
    if (b.u16 == 65535u) n += 4096;
    if (b.s3 == -4) n += 8192;
    return n;        /* 2 + 4 + 16 + 64 + 128 + 256 + 512 + 4096 */
}

int values(void)
{
    int x, y, z;
    x = (b.u5 = 9);
    b.u5 = 20;
    y = b.u5++;
    z = b.s3 ? b.u5 : 5;
    check(x, 9);
    check(y, 20);
    checku(b.u5, 21);
    check(z, 21);
    b.u5 = nine();
    checku(b.u5, 9);
    check(calls, 1);
    return x + y;
}

int main(void)
{
    stores(&b);
    reads(&b);
    compounds();
    check(tests(), 5078);
    check(values(), 29);
    return bad == 0 ? 100 : bad;
}
