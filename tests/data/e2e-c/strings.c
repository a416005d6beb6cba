/* The string functions of the C library: lengths, copies with and without
   a limit, concatenation, comparisons (only the sign of the result counts),
   searches, and the mem functions, overlapping moves included. */
#include <string.h>
#include "out.h"

/* Prints the results of string calls, reducing comparisons to -1, 0 or 1 through sign and sending
   pointer results through line, which copes with a failed search. The buffers are reused: pad
   keeps its contents between the two strncpy calls, and over is refilled before the second move. */
static int sign(int v) { return v < 0 ? -1 : v > 0; }

static void line(const char *name, const char *s)
{
    put_str(name);
    putchar('=');
    put_str(s != NULL ? s : "(null)");
    putchar('\n');
}

int main(void)
{
    char buf[32], pad[8];
    char over[16];
    const char *hay = "the cat sat on the mat";
    int i;

    show("strlen", (long)strlen(hay));
    show("strlen0", (long)strlen(""));
    strcpy(buf, "alpha");
    strcat(buf, "-");
    strcat(buf, "beta");
    line("strcat", buf);
    show("len", (long)strlen(buf));
    show("cmp=", sign(strcmp("abc", "abc")));
    show("cmp<", sign(strcmp("abc", "abd")));
    show("cmp>", sign(strcmp("abcd", "abc")));
    show("cmp prefix", sign(strcmp("ab", "abc")));
    show("ncmp3", sign(strncmp("abcX", "abcY", 3)));
    show("ncmp4", sign(strncmp("abcX", "abcY", 4)));
    line("strchr", strchr(hay, 'c'));
    line("strchr none", strchr(hay, 'z'));
    show("strchr nul", strchr(hay, '\0') - hay);
    line("strrchr", strrchr(hay, 't'));
    line("strstr", strstr(hay, "on"));
    /* Starting one char in skips the match at the beginning, so the second "the" is found. */
    line("strstr the", strstr(hay + 1, "the"));
    line("strstr none", strstr(hay, "dog"));
    show("strstr empty", strstr(hay, "") - hay);

    memset(pad, 'x', sizeof pad);
    /* strncpy pads with zeros up to its limit: two letters, three zeros and three untouched x's
       print as "ab...xxx". */
    strncpy(pad, "ab", 5);
    for (i = 0; i < 8; i++)
        putchar(pad[i] ? pad[i] : '.');
    putchar('\n');
    /* The limit is reached before the source ends, so no terminator is written; the zeros after
       the 'c' are left from the previous copy. */
    strncpy(pad, "abcdefgh", 3);
    for (i = 0; i < 8; i++)
        putchar(pad[i] ? pad[i] : '.');
    putchar('\n');

    strcpy(over, "0123456789");
    /* Source and destination overlap, which memmove permits: the result is "0101234589". */
    memmove(over + 2, over, 6);
    line("memmove up", over);
    strcpy(over, "0123456789");
    /* The five chars from index 3 move to the front and the tail stays, giving "3456756789". */
    memmove(over, over + 3, 5);
    line("memmove down", over);
    /* The count of 4 includes the terminator, so the older, longer text in buf ends after "xyz". */
    memcpy(buf, "xyz", 4);
    line("memcpy", buf);
    show("memcmp=", sign(memcmp("abc", "abc", 3)));
    show("memcmp<", sign(memcmp("abc", "abd", 3)));
    show("memcmp2", sign(memcmp("abc", "abd", 2)));
    return 0;
}
