/* expect 00000042 66: f(gv) at every call, its own tail call too, so its
   parameter is gv read on entry each time: gv runs from 3 to 11, the last
   of 9 calls gets 11 and returns it: 11 + 9 * 5 + 10 = 66. */
static int gv = 3;
static int calls;
static int f(int a)
{
    calls++;
    if (gv > 10) return a;
    gv++;
    return f(gv);
}
static int g(int a) { return a + calls * 5; }
int main(void) { int r = f(gv); return g(r) + 10; }
