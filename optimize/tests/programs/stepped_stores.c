/* expect 00000000 0: compound stores through a register pointer stepped by the access (*p++ += c on int and long words), with and without the value used. */
long la[6];
int a[8];
int bad;
void inc_long(int n) { long *q = la; int i; for (i = 0; i < n; i++) *q++ += 70000L; }
int inc_all(int n) { int *p = a; int i; for (i = 0; i < n; i++) *p++ += 1; return a[0] * 10 + a[3]; }
int inc_used(int n) { int *p = a; int i, t = 0; for (i = 0; i < n; i++) t += (*p++ += 2); return t; }
int main(void)
{
    int k;
    for (k = 0; k < 8; k++) a[k] = k * 3;
    for (k = 0; k < 6; k++) la[k] = k;
    if (inc_all(4) != 20) bad += 1;
    if (a[4] != 12) bad += 2;
    inc_long(3);
    if (la[0] != 70000L || la[2] != 70002L || la[3] != 3) bad += 4;
    if (inc_used(3) != 18) bad += 8;
    if (a[0] != 3 || a[2] != 9 || a[3] != 10) bad += 16;
    return bad;
}
