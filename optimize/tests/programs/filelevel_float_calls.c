/* expect 0000003F 63: floating values through small functions that level 3
   integrates, so that their constants meet and are folded. Float and double
   are IEEE single: 1e30f * 1e30f overflows to +inf (7F800000h), -(+0.0)
   is -0 (80000000h), 2^24 + 1 is a tie that rounds to the even 2^24
   (4B800000h), 1e-30f * 1e-30f rounds to +0, 1.0f / 3.0f is 3EAAAAABh and
   3 times that rounds to exactly 1.0 (3F800000h). Each check adds a bit:
   1 + 2 + 4 + 8 + 16 + 32 = 63. */
static float fid(float x) { return x; }
static float neg(float x) { return -x; }
static unsigned long bits(float f) { return *(unsigned long *)&f; }

int main(void)
{
    int r = 0;
    float third;

    if (bits(fid(1e30f) * fid(1e30f)) == 0x7F800000UL) r += 1;
    if (bits(neg(fid(0.0f))) == 0x80000000UL) r += 2;
    if (bits(fid(16777216.0f) + fid(1.0f)) == 0x4B800000UL) r += 4;
    if (bits(fid(1e-30f) * fid(1e-30f)) == 0UL) r += 8;
    third = fid(1.0f) / fid(3.0f);
    if (bits(third) == 0x3EAAAAABUL) r += 16;
    if (bits(fid(3.0f) * third) == 0x3F800000UL) r += 32;
    return r;
}
