/* expect 00000032 50: masks applied before shifts. By C the result is 50:
   with g = 0xB5 and h = 0xF1, (g << 2) & 0x3C = 0x14, (g << 4) & 0xF0 =
   0x50, (h << 3) & 0x78 = 0x08, (g * 4) & 0x3C = 0x14, and 0x80 - 78 = 50. */
int g, r1, r2, r3, r4;
unsigned h;
int main(void)
{
    g = 0xB5;
    h = 0xF1;
    r1 = (g << 2) & 0x3C;
    r2 = (g << 4) & 0xF0;
    r3 = (int)((h << 3) & 0x78u);
    r4 = (g * 4) & 0x3C;
    return r1 + r2 + r3 + r4 - 78;
}
