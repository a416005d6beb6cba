/* setlocale.c: only the C locale exists.  For a valid category, "C" and ""
   select it (already selected) and give "C", a null locale asks and gives
   "C"; any other name, or an unknown category, gives a null pointer. */
#include <locale.h>

char *setlocale(int category, const char *locale)
{
    if (category < LC_ALL || category > LC_TIME)
        return NULL;
    if (locale == NULL || locale[0] == '\0'
        || (locale[0] == 'C' && locale[1] == '\0'))
        return "C";
    return NULL;
}
