/* expect 00000024 36: constant stores chained on one line (x, y, z to 0,
   u, w to 1), a store through a subscript that must see the index stored
   just before it, and a negated difference: 0+0+0 + 1+1 + 9+9+9 + 7 = 36. */
int x, y, z, a[4];
unsigned u, w;

int main(void)
{
    int i = 2, p = 3, q = 10;
    x = 5; y = 6; z = 8; a[0] = 9; a[1] = 9; a[2] = 9; a[3] = 9;
    x = 0; y = 0; z = 0;
    u = 1; w = 1;
    i = 0; a[i] = 0;
    return x + y + z + (int)(u + w) + a[0] + a[1] + a[2] + a[3] + -(p - q);
}
