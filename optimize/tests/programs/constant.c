/* expect 0000002A 42: a constant result, folded on the way. */
int main(void)
{
    return 6 * 7;
}
