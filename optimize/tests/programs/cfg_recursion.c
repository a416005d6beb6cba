/* expect 0000004D 77: 1 + 21 + 0 + 25 + 30 + 4 - 4 + 0, tail calls and deep recursion. */
int sum_to(int n, int acc)
{
    if (n == 0)
        return acc;
    /* acc carries the running total, so nothing is left to do after the call returns. n must not
       start below 0, as only 0 ends the descent. */
    return sum_to(n - 1, acc + n);
}
int gcd(int a, int b)
{
    if (b == 0)
        return a;
    /* gcd(1071, 462) goes on to (462, 147), (147, 21) and (21, 0), which returns 21. */
    return gcd(b, a % b);
}
int count_down(int n)
{
    if (n <= 0)
        return 0;
    return count_down(n - 1);
}
int arr[5];
void fill(int *p, int n, int v)
{
    if (n == 0)
        return;
    *p = v;
    fill(p + 1, n - 1, v + 1);
}
int depth(int n)
{
    if (n == 0)
        return 0;
    /* The 1 is added after the inner call returns, so this is not a tail call. */
    return 1 + depth(n - 1);
}
int last_index(const char *s, int c, int i, int at)
{
    if (!s[i])
        return at;
    if (s[i] == c)
        at = i;
    /* at holds the latest match, 1 and then 4 for 'b' in "abcabc"; with no match the caller's
       value comes back. */
    return last_index(s, c, i + 1, at);
}
int through_pointer(int n)
{
    int k = n;
    int *p = &k;
    if (n == 0)
        return 0;
    return through_pointer(*p - 1);
}
int main(void)
{
    int s = 0, i;
    s += sum_to(30, 0) == 465;
    s += gcd(1071, 462);
    s += count_down(30);
    fill(arr, 5, 3);
    for (i = 0; i < 5; i++)
        s += arr[i];
    s += depth(30);
    s += last_index("abcabc", 'b', 0, -1);
    s -= last_index("xyz", 'q', 0, 4);
    s += through_pointer(6);
    return s;
}
