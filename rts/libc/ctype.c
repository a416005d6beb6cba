/* ctype.c: the character classes of the ASCII characters 0-127; any other
 * value (EOF, or a char above 127) belongs to no class and is returned
 * unchanged by tolower and toupper.
 */
#include <ctype.h>

#define U 1     /* upper-case letter */
#define L 2     /* lower-case letter */
#define D 4     /* decimal digit */
#define S 8     /* white space: space, \t \n \v \f \r */
#define P 16    /* punctuation */
#define C 32    /* control character */
#define X 64    /* hexadecimal digit letter */
#define B 128   /* the space character */

static const unsigned char ctab[128] = {
    C, C, C, C, C, C, C, C, C, C|S, C|S, C|S, C|S, C|S, C, C,
    C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C,
    S|B, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P,
    D, D, D, D, D, D, D, D, D, D, P, P, P, P, P, P,
    P, U|X, U|X, U|X, U|X, U|X, U|X, U, U, U, U, U, U, U, U, U,
    U, U, U, U, U, U, U, U, U, U, U, P, P, P, P, P,
    P, L|X, L|X, L|X, L|X, L|X, L|X, L, L, L, L, L, L, L, L, L,
    L, L, L, L, L, L, L, L, L, L, L, P, P, P, P, C
};

static int _ctype_class(int c)
{
    if (c < 0 || c > 127)
        return 0;
    return ctab[c];
}

int isalnum(int c)  { return (_ctype_class(c) & (U | L | D)) != 0; }
int isalpha(int c)  { return (_ctype_class(c) & (U | L)) != 0; }
int iscntrl(int c)  { return (_ctype_class(c) & C) != 0; }
int isdigit(int c)  { return (_ctype_class(c) & D) != 0; }
int isgraph(int c)  { return (_ctype_class(c) & (U | L | D | P)) != 0; }
int islower(int c)  { return (_ctype_class(c) & L) != 0; }
int isprint(int c)  { return (_ctype_class(c) & (U | L | D | P | B)) != 0; }
int ispunct(int c)  { return (_ctype_class(c) & P) != 0; }
int isspace(int c)  { return (_ctype_class(c) & S) != 0; }
int isupper(int c)  { return (_ctype_class(c) & U) != 0; }
int isxdigit(int c) { return (_ctype_class(c) & (D | X)) != 0; }

int tolower(int c)
{
    return (_ctype_class(c) & U) ? c + ('a' - 'A') : c;
}

int toupper(int c)
{
    return (_ctype_class(c) & L) ? c - ('a' - 'A') : c;
}
