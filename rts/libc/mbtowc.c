/* mbtowc.c: in the C locale a wide character is the char itself (wchar_t
   is char): stores *s in *pwc (when pwc is not null) and gives 0 for a null
   char, 1 otherwise, -1 when n is 0; 0 for a null s (no shift states). */
#include <stdlib.h>

int mbtowc(wchar_t *pwc, const char *s, size_t n)
{
    if (s == NULL)
        return 0;
    if (n == 0)
        return -1;
    if (pwc != NULL)
        *pwc = *s;
    return *s != '\0';
}
