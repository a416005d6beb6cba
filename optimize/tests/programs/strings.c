/* expect 00000017 23: string literals given to strlen, strcpy and memmove.
   strlen("hello") is 5; strcpy leaves "abc" in buf, so buf[0] - 'a' +
   buf[2] - 'a' is 2 and buf[3] is the NUL (1 more); memmove of "xyz" to
   buf + 1 leaves "axyz": buf[1] - 'x' + buf[3] - 'x' is 2; strlen(buf) is
   4; strlen("a\0bc") stops at the NUL: 1. 5 + 2 + 1 + 2 + 4 + 1 + 8 = 23. */
char *strcpy(char *, const char *);
unsigned strlen(const char *);
void *memmove(void *, const void *, unsigned);
char buf[8];

int main(void)
{
    int r;
    r = (int)strlen("hello");
    strcpy(buf, "abc");
    r += buf[0] - 'a' + buf[2] - 'a';
    r += buf[3] == 0;
    memmove(buf + 1, "xyz", 3);
    r += buf[1] - 'x' + (buf[3] - 'x');
    r += (int)strlen(buf);
    r += (int)strlen("a\0bc");
    return r + 8;
}
