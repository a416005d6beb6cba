/* expect 00000064 100: every check holds.
   The low word of an unsigned long shifted left: 0 once the count is 16 or
   more, whether the count is a constant or a variable; below 16 it is the
   low word shifted. gul = 21057C6Bh. */
unsigned long gul = 554007659uL;
unsigned gu = 42064u;
int gn = 25;
int gm = 16;

int main(void)
{
    unsigned a = (unsigned)(gul << 17);
    unsigned b = (unsigned)(gul << 30);
    unsigned c = gu ^ (unsigned)(gul << 16);
    unsigned d = (unsigned)(gul << 15);          /* 7C6Bh << 15: 8000h */
    int e = (int)((gul << gn) & 4095uL);
    int f = (int)((gul << (gn - 20)) & 4095uL);  /* 0AF8D60h & 0FFFh: 0D60h */
    unsigned h = (unsigned)(gul << gm);
    if (a != 0u) return 1;
    if (b != 0u) return 2;
    if (c != 42064u) return 3;
    if (d != 0x8000u) return 4;
    if (e != 0) return 5;
    if (f != 3424) return 6;
    if (h != 0u) return 7;
    return 100;
}
