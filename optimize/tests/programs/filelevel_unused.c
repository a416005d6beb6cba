/* expect 00000007 7: a whole program at -o3: helper() and twice() are
   extern functions that nothing calls, so they are not compiled, and the
   assembler must not be left with a global name that nothing defines;
   half() is called once: 14 / 2 = 7. */
int helper(int v) { return v + 1; }
int twice(int v) { return helper(v) * 2; }
static int half(int v) { return v / 2; }

int main(void)
{
    return half(14);
}
