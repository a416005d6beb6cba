/* strtod.c: the value of the decimal number at the start of s (after white
 * space: an optional sign, digits with an optional '.', at least one digit,
 * an optional exponent), rounded correctly to single precision (double is
 * IEEE single here).  *endp (when endp is not null) gets the first
 * character not used, or s itself when there is no number (the value is
 * then 0).  Overflow gives HUGE_VAL (an infinity) of the number's sign and
 * underflow 0, both with errno set to ERANGE.
 */
#include <stdlib.h>

extern void   _fp_start(void);
extern int    _fp_feed(int c);
extern int    _fp_accepting(void);
extern double _fp_value(void);

double strtod(const char *s, char **endp)
{
    const char *p = s;
    const char *end = s;

    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    _fp_start();
    while (*p != '\0' && _fp_feed(*p)) {
        ++p;
        if (_fp_accepting())
            end = p;
    }
    if (endp != NULL)
        *endp = (char *)end;
    if (end == s)
        return 0.0;
    return _fp_value();
}
