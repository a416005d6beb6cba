/* getenv.c: the simulator passes no environment: every name gives a null
   pointer. */
#include <stdlib.h>

char *getenv(const char *name)
{
    (void)name;
    return NULL;
}
