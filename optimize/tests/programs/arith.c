/* expect 0000002A 42: g * 8 + 2 with g = 5 (the optimizer writes the
   multiplication as a shift), through a local. */
int g;
int main(void)
{
    int x;
    g = 5;
    x = g * 8 + 2;
    return x;
}
