/* tmpnam.c: a name no file has (the simulator has none): "tmp000",
 * "tmp001", ... "tmp999" (TMP_MAX names; then the row starts again),
 * written to s when s is not a null pointer (L_tmpnam chars suffice),
 * otherwise to an internal array that the next call overwrites.
 */
#include <stdio.h>

static char _tmp_name[L_tmpnam];
static int _tmp_count = 0;

char *tmpnam(char *s)
{
    int n = _tmp_count;

    _tmp_count = n + 1 < TMP_MAX ? n + 1 : 0;
    if (s == NULL)
        s = _tmp_name;
    s[0] = 't';
    s[1] = 'm';
    s[2] = 'p';
    s[3] = (char)('0' + n / 100);
    s[4] = (char)('0' + n / 10 % 10);
    s[5] = (char)('0' + n % 10);
    s[6] = '\0';
    return s;
}
