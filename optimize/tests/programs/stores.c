/* expect 00000064 100: stores folded into compound stores and expanded
   back, stores of stores, sums compared with their own terms, stepped
   pointers against known addresses, and bit-field stores whose value is
   used. Each check that fails adds one to `bad`; with none failing the
   program returns 100.
   compounds: g 7, +0 7, +1 8, 1+ 9, (g + h) + 3 with h 0 is 12; a 5, +1 6,
   -3 3, *1 and |0 3; h 4: (12 | 4) | 1 is 13, (13 + 4) - 3 is 14.
   gu 40000 + 4 is 40004, / 2 is 20002; g -9 /= gu divides unsigned:
   65527 / 20002 is 3. g 10 += 70000L is 70010, 4474 in 16 bits. c 105.
   arr[2] 11, +0 11, <<1 22. b = (g = 17): both 17; b = (*p = 5): both 5;
   h = (g = h + 1) with h 4: both 5; a - 6 is -3, widened as -3.
   rel(5, 3, &arr[1]): 1 + 2 + 4 + 8 + 16 = 31 (q++ equals &arr[1]; the
   old q-- is &arr[2]); rel(5, -2, &arr[2]): only q-- differs, 32;
   rel(5, 0, &arr[0]): x + 0 >= x and q--, 34.
   fields: 5 in a signed 3-bit field is -3, 40 in 5 bits 8, 39 in 5 bits
   7, 40 in a signed 6-bit field -24; s3++ gives -3 and leaves -2; u4 15
   and stepped by one is 0; u5 7 += 30 is 37, 5 in 5 bits. Orders with u5
   12, s6 -5: 1 + 4 + 8 + 32 + 128 = 173. */
int g, h, bad;
long gl;
unsigned gu;
int arr[4];
struct F {
    int s3 : 3;
    unsigned u5 : 5;
    int s6 : 6;
    unsigned u4 : 4;
} f;

void check(long got, long want) { if (got != want) bad++; }
int id(int v) { return v; }

void compounds(void)
{
    int a = 5, b;
    char c = 100;
    int *p = arr;
    g = 7;
    g += 0;          check(g, 7);
    g = g + 1;       check(g, 8);
    g = 1 + g;       check(g, 9);
    g = (g + h) + 3; check(g, 12);
    a += 1;          check(a, 6);
    a -= 3;          check(a, 3);
    a *= 1;
    a |= 0;          check(a, 3);
    h = 4;
    g = (g | h) | 1; check(g, 13);
    g = (g + h) - a; check(g, 14);
    gu = 40000u;
    gu += h;         check(gu, 40004L);
    gu /= 2;         check(gu, 20002L);
    g = -9;
    g /= gu;         check(g, 3);
    gl = 70000L;
    g = 10;
    g += gl;         check(g, 4474);
    c += 5;          check(c, 105);
    p += 2;
    *p = 11;         check(arr[2], 11);
    *p += 0;         check(arr[2], 11);
    *p <<= 1;        check(arr[2], 22);
    b = (g = 17);    check(b, 17); check(g, 17);
    b = (*p = id(5)); check(b, 5); check(arr[2], 5);
    h = (g = h + 1); check(h, 5); check(g, 5);
    b = a - 6;       check(b, -3);
}

int rel(int x, int y, int *q)
{
    int n = 0;
    if (x < x + y) n += 1;
    if (x + y >= x) n += 2;
    if (x + 3 == x + y) n += 4;
    if (q < q + y) n += 8;
    if (q++ == &arr[1]) n += 16;
    if (q-- != &arr[2]) n += 32;
    return n;
}

void fields(void)
{
    int x, y, n = 0;
    int t = 9;
    x = (f.s3 = 5);       check(x, -3);
    y = (f.u5 = 40);      check(y, 8);
    x = (f.u5 = t + 30);  check(x, 7);
    x = (f.s6 = id(40));  check(x, -24); check(f.s6, -24);
    y = f.s3++;           check(y, -3); check(f.s3, -2);
    f.u4 = 15;
    f.u4++;               check(f.u4, 0);
    x = (f.u5 += 30);     check(x, 5); check(f.u5, 5);
    f.u5 = 12;
    f.s6 = -5;
    if (f.u5 < 13) n += 1;
    if (f.u5 > 12) n += 2;
    if (f.u5 >= 12) n += 4;
    if (f.s6 < 3) n += 8;
    if (f.s6 > 0) n += 16;
    if (f.s6 >= -5) n += 32;
    if (5 > f.u5) n += 64;
    if (f.s6 <= 20) n += 128;
    check(n, 173);
    check(f.s3, -2);
    check(f.u4, 0);
}

int main(void)
{
    compounds();
    check(rel(5, 3, &arr[1]), 31);
    check(rel(5, -2, &arr[2]), 32);
    check(rel(5, 0, &arr[0]), 34);
    fields();
    return bad == 0 ? 100 : bad;
}
