/* expect 000000EC 236: x = x op y for every operator, written by the
   optimizer as x op= y, and x = y op x with the operands exchanged.
   int a: 7+3 = 10, *3 = 30, -4 = 26, /3 = 8, %5 = 3, <<4 = 48, >>2 = 12,
   &28 = 12, |3 = 15, ^6 = 9.
   k: -7 / 2 = -3, % 2 = -1, * 5 = -5, + a = 4; a + k = 13.
   unsigned u: 50000 + 20000 = 4464 (mod 65536), >>4 = 279, 279*279 =
   77841 = 12305 (mod 65536), /7 = 1757, %100 = 57.
   long l: 70000 + 70000 = 140000, *3 = 420000, -400000 = 20000, /1000 =
   20, <<16 = 1310720, >>14 = 80, 5+ = 85, %50 = 35.
   i: 10, (i = i + 5) = 15 so j = 30, then n = (i = i - 1) + 1 = 15, i = 14.
   volatile vv: 4 + 1 = 5; char c: 65 + 2 = 67.
   13 + 57 + 35 + 14 + 30 + 15 + 5 + 67 = 236. Each step is followed by a
   call, so no pass joins it with the next one. */
int i, j;
unsigned u;
long l;
volatile int vv;
long seen;

void note(long v) { seen = v; }

int main(void)
{
    int a = 7, b = 3, k = -7, n;
    char c = 65;
    a = a + b; note(a);
    a = b * a; note(a);
    a = a - 4; note(a);
    a = a / b; note(a);
    a = a % 5; note(a);
    a = a << 4; note(a);
    a = a >> 2; note(a);
    a = a & 28; note(a);
    a = 3 | a; note(a);
    a = a ^ 6; note(a);
    k = k / 2; note(k);
    k = k % 2; note(k);
    k = k * 5; note(k);
    k = a + k; note(k);
    u = 50000u;
    u = u + 20000u; note(u);
    u = u >> 4; note(u);
    u = u * u; note(u);
    u = u / 7u; note(u);
    u = u % 100u; note(u);
    l = 70000L;
    l = l + 70000L; note(l);
    l = l * 3L; note(l);
    l = l - 400000L; note(l);
    l = l / 1000L; note(l);
    l = l << 16; note(l);
    l = l >> 14; note(l);
    l = 5L + l; note(l);
    l = l % 50L; note(l);
    i = 10;
    j = (i = i + 5) * 2; note(j);
    n = (i = i - 1) + 1; note(n);
    vv = 4;
    vv = vv + 1;
    c = c + 2; note(c);
    return a + k + (int)u + (int)l + i + j + n + vv + c;
}
