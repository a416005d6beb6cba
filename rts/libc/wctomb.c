/* wctomb.c: in the C locale a wide character is one char: stores wchar in
   *s and gives 1; 0 for a null s (no shift states). */
#include <stdlib.h>

int wctomb(char *s, wchar_t wchar)
{
    if (s == NULL)
        return 0;
    *s = wchar;
    return 1;
}
