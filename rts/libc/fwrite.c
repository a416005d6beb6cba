/* fwrite.c: writes nmemb elements of size chars from ptr to stream, each
 * char as fputc writes it; gives the number of elements written (0 for
 * stdin, which cannot be written, and when size or nmemb is 0).
 */
#include <stdio.h>

size_t fwrite(const void *ptr, size_t size, size_t nmemb, FILE *stream)
{
    const char *p = (const char *)ptr;
    size_t done;
    size_t k;

    if (size == 0)
        return 0;
    for (done = 0; done < nmemb; ++done) {
        for (k = 0; k < size; ++k) {
            if (fputc(*p, stream) == EOF)
                return done;
            ++p;
        }
    }
    return done;
}
