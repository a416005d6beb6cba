/* expect 00000035 53: negations moved into their operands, a switch over
   negative cases, bitwise assignments of a long with int constants and
   chained constant stores; the parts add up to 53. */
int x, y, z, a[4];
long l;
unsigned u, w;

int neg(int p, int q) { return -(p - q); }
int negm(int p) { return -(p * 3); }
int sw(int n)
{
    switch (n) {
    case -2: return 1;
    case 7: return 2;
    default: return 0;
    }
}

int main(void)
{
    int i = 2;
    long m = 0x12345678L, m2 = 0x12345678L;
    x = 5; y = 6; z = 8; l = 7L; a[0] = a[1] = a[2] = a[3] = 9;
    x = 0; y = 0; z = 0;
    u = 1; w = 1;
    i = 0; a[i] = 0;
    x = 0; l = 0;
    m &= 0xFFF0;
    m2 &= -16;
    return (int)(u + w) + a[0] + a[1] + a[2] + a[3] + x + y + z + (int)l
        + neg(3, 10) + negm(-4) + sw(-2) + sw(7) + sw(0)
        + (m == 0x5670L) + (m2 == 0x12345670L);
}
