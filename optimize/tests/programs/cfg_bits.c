/* expect 00000012 18: 13 + 1 + 1 + 3, bit toggles and device words. */
int flags;
volatile int dev;
int mem;
void toggle(void)
{
    if (flags & 4)
        flags &= ~4;
    else
        flags |= 4;
}
void toggle_top(unsigned *p)
{
    if (*p & 0x8000u)
        *p &= 0x7FFFu;
    else
        *p |= 0x8000u;
}
void mix(void)
{
    mem = (mem & 0xF0) | 5;
}
void dev_set(void)
{
    dev = dev | 2;
}
void set_bit(int y)
{
    if (y & 2)
        flags |= 8;
}
int main(void)
{
    unsigned u = 0x8001u;
    flags = 1;
    /* Three calls take flags from 1 to 5, back to 1 and to 5 again, so bit 2 ends up set. */
    toggle();
    toggle();
    toggle();
    toggle_top(&u);
    toggle_top(&u);
    mem = 0x3C;
    mix();
    dev = 1;
    dev_set();
    set_bit(3);
    /* 1 & 2 is 0, so only the call with 3 adds 8, and flags ends at 13. */
    set_bit(1);
    return flags + (u == 0x8001u) + (mem == 0x35) + dev;
}
