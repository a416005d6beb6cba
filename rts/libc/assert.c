/* assert.c: what a failed assert(e) calls: the message
   "Assertion failed: e, file f, line n" on stderr, then abort(). */
#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

void _assert(const char *expr, const char *file, int line)
{
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    abort();
}
