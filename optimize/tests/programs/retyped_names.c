/* expect 00000003 3: a loop whose body compares two chars through an inline function: its parameters are stores read back in another type, so their difference is not the same in every round. */
inline int f1(char a, char b) { if (a != b) return 0; return 1; }
int main(void)
{
    char s[4];
    int n = 2;
    s[2] = 'O';
    s[3] = 'G';
    while (n <= 2)
        if (f1(s[n], s[n + 1]) == 0)
            n += 1;
    return n;
}
