/* String copy and length of a 200-character string, 50 times. */
char src[201], dst[201];

static void copy(char *d, const char *s)
{
    /* The test follows the store, so the terminator is copied too. */
    while ((*d++ = *s++) != '\0')
        ;
}

static int length(const char *s)
{
    const char *p = s;
    while (*p)
        p++;
    return (int)(p - s);
}

int main(void)
{
    int i, total = 0;
    /* src[200] stays zero from static initialisation, which ends the string. */
    for (i = 0; i < 200; i++)
        src[i] = (char)('a' + i % 26);
    for (i = 0; i < 50; i++) {
        copy(dst, src);
        total += length(dst);
    }
    return (total + dst[199]) & 0x7F;
}
