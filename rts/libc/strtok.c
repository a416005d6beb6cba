/* strtok.c: splits a string into tokens separated by chars of s2.  A call
 * with s1 not null starts on s1, one with a null s1 goes on where the last
 * left off; each gives the next token (ended with a null written over the
 * separator after it), or a null pointer when only separators remain.
 */
#include <string.h>

static char *_tok_next = NULL;

char *strtok(char *s1, const char *s2)
{
    char *tok;

    if (s1 == NULL)
        s1 = _tok_next;
    if (s1 == NULL)
        return NULL;
    s1 += strspn(s1, s2);
    if (*s1 == '\0') {
        _tok_next = NULL;
        return NULL;
    }
    tok = s1;
    s1 += strcspn(s1, s2);
    if (*s1 == '\0') {
        _tok_next = NULL;
    } else {
        *s1 = '\0';
        _tok_next = s1 + 1;
    }
    return tok;
}
