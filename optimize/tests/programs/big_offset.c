/* expect FFFFF4C6 198: f's sum is 79 - 1359 + 1 - 1595 = -2874, and
   -2874 % 4096 is -2874 (0xF4C6, status 0xC6). Integrated into main, the
   constants fold to -1280, which the code generator adds to the
   relation's 0 or 1 through AR0 while the remainder waits on the stack. */
long gl0 = -5650L;
long gla[8];
int gi1 = -1595;

static inline int f(int x, int y)
{
    int t = 77 + (22 & (y & 1023));
    return (t + x + ((gl0 <= gla[0]) + (gi1 % 2049))) % 4096;
}

int main(void)
{
    return f(-1359, 2210);
}
