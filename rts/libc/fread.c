/* fread.c: reads up to nmemb elements of size chars from stream into ptr,
 * each char as fgetc reads it; gives the number of whole elements read
 * (fewer at the end of the input or on an error; an element cut short by
 * the end keeps the chars read).  0 when size or nmemb is 0.
 */
#include <stdio.h>

size_t fread(void *ptr, size_t size, size_t nmemb, FILE *stream)
{
    char *p = (char *)ptr;
    size_t done;
    size_t k;
    int c;

    if (size == 0)
        return 0;
    for (done = 0; done < nmemb; ++done) {
        for (k = 0; k < size; ++k) {
            c = fgetc(stream);
            if (c == EOF)
                return done;
            *p = (char)c;
            ++p;
        }
    }
    return done;
}
