/* fflush.c: output is unbuffered (each character reaches the host as it is
 * written), so there is nothing to deliver: gives 0 for any stream and for
 * a null pointer (all streams).
 */
#include <stdio.h>

int fflush(FILE *stream)
{
    (void)stream;
    return 0;
}
