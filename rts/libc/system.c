/* system.c: there is no command processor: system(NULL) gives 0, and any
   command fails with -1. */
#include <stdlib.h>

int system(const char *string)
{
    if (string == NULL)
        return 0;
    return -1;
}
