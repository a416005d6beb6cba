/* expect 0000007A 122: constants stored into locals and read by the next
   statement that reads them (into calls, returns, tests and other
   assignments, of int, long, float and char), with the cases that must
   keep their two statements (two reads, ?:, x++ then a read, an address
   taken), and post-increments of indexes inside expressions; the parts
   add up to 122. */
int g, h;
float gf;

int id(int v) { return v; }
long lid(long v) { return v; }
int add(int a, int b) { return a + b; }

int t1(void) { int x; x = 5; return id(x); }
int t2(void) { int x, y; x = 3; y = 4; g = 1; return add(x, y) + g; }
int t3(int p) { int x; x = 7; if (x < p) return 1; return 2; }
int t4(void) { int x; x = 2; x += 3; return id(x); }
long t5(void) { long l; l = 70000L; return lid(l) - 69990L; }
int t6(void) { float f; f = 2.5f; gf = f; return (int)(gf * 2.0f); }
int t7(void) { int x; x = 4; g = x + x; return g; }
int t8(void) { int x; x = 6; h = x; return h + x; }
int t9(int p) { int x; x = 1; while (p > 0) { x = x * 2; p--; } return x; }
int t10(void) { char c; c = 65; return id(c) - 60; }
int t11(void) { int x; x = 9; x++; return id(x); }
int t12(void) { int i, s; s = 0; for (i = 0; i < 4; i++) s += i; return s; }
int t13(int p) { int x; x = 3; return p ? x : 0; }
int t14(void) { int *pp; int x; x = 11; pp = &x; return *pp; }
int t15(void)
{
    int a[3], i, s;
    a[0] = 1; a[1] = 2; a[2] = 3;
    i = 0;
    s = a[i++];
    s += a[i++] * 10;
    return s + i;
}

int main(void)
{
    return t1() + t2() + t3(9) + t3(2) + t4() + (int)t5() + t6() + t7() + t8() + t9(3)
        + t10() + t11() + t12() + t13(1) + t14() + t15();
}
