/* string.h: strtok, strpbrk, strspn, strcspn, memchr, strerror, strcoll,
   strxfrm and strncat over tables of cases; a position prints as its
   offset, a null pointer as -1. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

/* Runs the string functions over small cases and prints results that do not depend on addresses,
   because off turns each returned pointer into a distance from the start of its string. The strtok
   part works on copies in text, since strtok overwrites delimiters with terminators. */
static int off(const char *p, const char *base)
{
    return p == NULL ? -1 : (int)(p - base);
}

struct scase {
    const char *s1;
    const char *s2;
};

static const struct scase spans[] = {
    { "aabbcx", "ab" }, { "", "a" }, { "abc", "" }, { "hello", "l" },
    { "hello", "xyz" }, { "hello world", "ow" }, { "abc", "cba" }
};

int main(void)
{
    char text[40];
    char buf[20];
    char *tok;
    const char *a;
    const char *b;
    /* The zero in the middle shows that memchr goes by the count and does not stop at a
       terminator: 'd' is found at 4. */
    static const char mem[7] = { 'a', 'b', 'c', '\0', 'd', 'e', 'f' };
    int i;

    strcpy(text, "  a,b;;c  ");
    tok = strtok(text, " ,;");
    while (tok != NULL) {
        printf("[%s]@%d ", tok, off(tok, text));
        tok = strtok(NULL, " ,;");
    }
    printf("%d\n", strtok(NULL, " ") == NULL);

    strcpy(text, "key=val;x=1;;");
    tok = strtok(text, "=");
    printf("[%s]", tok);
    /* The delimiter set may change from call to call: the pieces are key, val, x and 1. */
    tok = strtok(NULL, ";");
    printf("[%s]", tok);
    tok = strtok(NULL, "=");
    printf("[%s]", tok);
    tok = strtok(NULL, ";");
    printf("[%s]", tok);
    printf(" %d", strtok(NULL, ";") == NULL);
    strcpy(text, ";;;");
    printf(" %d\n", strtok(text, ";") == NULL);

    for (i = 0; i < (int)(sizeof spans / sizeof spans[0]); ++i) {
        a = spans[i].s1;
        b = spans[i].s2;
        printf("\"%s\" \"%s\": spn %u cspn %u pbrk %d\n", a, b, strspn(a, b),
               strcspn(a, b), off(strpbrk(a, b), a));
    }

    /* The last search covers only the first six bytes; 'f' is at index 6, so it gives -1. */
    printf("memchr %d %d %d %d %d\n", off((const char *)memchr(mem, 'd', 7), mem),
           off((const char *)memchr(mem, '\0', 7), mem),
           off((const char *)memchr(mem, 'z', 7), mem),
           off((const char *)memchr(mem, 'a', 0), mem),
           off((const char *)memchr(mem, 'f', 6), mem));

    printf("strerror [%s] [%s] [%s] [%s]\n", strerror(0), strerror(EDOM),
           strerror(ERANGE), strerror(999));

    printf("strcoll %d %d %d\n", strcoll("abc", "abd") < 0, strcoll("b", "a") > 0,
           strcoll("same", "same"));
    strcpy(buf, "########");
    printf("strxfrm %u [%s]", strxfrm(buf, "hello", 10), buf);
    strcpy(buf, "########");
    /* Five bytes cannot hold "hello" and its terminator. The returned length, 5, is not below the
       limit, which tells the caller that the contents of buf cannot be relied on. */
    printf(" %u [%s]", strxfrm(buf, "hello", 5), buf);
    printf(" %u\n", strxfrm(NULL, "four", 0));

    strcpy(buf, "abc");
    /* Takes at most three characters and then adds a terminator, giving "abcdef". */
    strncat(buf, "defgh", 3);
    printf("strncat [%s]", buf);
    strncat(buf, "xy", 10);
    printf(" [%s]", buf);
    printf(" [%s]\n", strncat(buf, "z", 0));
    return 0;
}
