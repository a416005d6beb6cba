/* localeconv.c: the numeric and monetary conventions of the C locale: the
   decimal point ".", every other string empty, every char member CHAR_MAX
   (not available). */
#include <limits.h>
#include <locale.h>

static struct lconv _lconv_c = {
    ".", "", "", "", "", "", "", "", "", "",
    CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX
};

struct lconv *localeconv(void)
{
    return &_lconv_c;
}
