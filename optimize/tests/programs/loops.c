/* expect 00000087 135: a[i] = 3i for i < 10, summed: 3 * 45. */
int a[10];
int main(void)
{
    int i, s = 0;
    for (i = 0; i < 10; i++)
        a[i] = i * 3;
    i = 0;
    while (i < 10) {
        s += a[i];
        i++;
    }
    return s;
}
