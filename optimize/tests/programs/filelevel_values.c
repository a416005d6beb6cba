/* expect 00000052 82: values nobody uses and constants passed on at -o3.
   note() is only called as a statement: its returns drop their values but
   keep the calls of tick() in them (ticks ends at 3). mix() always gets
   step = 2 and hands it to grow(), which then always gets 2 as well;
   pick() gets 1 and 5, so it keeps its parameter; ptr() always gets the
   address of cell. r = 10 + 20 (mix) + 2 + 10 (pick) + 8 (ptr) + 30 + 7
   = 87; cell drops to 2 through where; 87 - 5 + 2 - 2 = 82. */
static int ticks;
static int cell;
static int *where;
static int tick(void) { ticks++; return ticks; }
static int note(int k)
{
    if (k > 2) return tick() + 100;
    if (k > 1) return 7;
    tick();
    return k;
}
static int grow(int v, int step) { return v * step + step; }
static int mix(int v, int step) { return grow(v, step); }
static int pick(int m) { return m * 2; }
static int ptr(int *p) { *p = 7; where = p; return *p + 1; }

int main(void)
{
    int r = 0;
    note(1);
    note(2);
    note(3);
    note(5);
    r += mix(4, 2) + mix(9, 2);
    r += pick(1) + pick(5);
    r += ptr(&cell);
    r += ticks * 10 + cell;
    *where -= 5;
    return r - 5 + cell - 2;
}
