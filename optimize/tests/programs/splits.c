/* expect 0000004E 78: post-increments and post-decrements of locals (which
   register allocation may place in registers) inside expressions, split
   off their statements and merged into the next reads; the parts add up
   to 78. */
int g[6];

int f1(int n) { int i, s; i = n; s = g[i++]; s = s + g[i++] * 10; g[5] = i; return s; }
int f2(int n) { int i, t, w; w = 4; i = n; t = i++ + w; t = t + i++ + w; return t + i; }
int f3(int n) { int i, s; s = 0; i = n; while (i) s += i--; return s; }
int f4(int n) { int i, s; i = n; s = 0; do { s = s + (i++) * 2; } while (i < n + 3); return s + i; }

int main(void)
{
    int k, a;
    for (k = 0; k < 6; k++) g[k] = k + 1;
    a = f1(1);
    return a + g[5] + f2(2) + f3(4) + f4(1);
}
