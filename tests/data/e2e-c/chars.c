/* The sizes and limits of this target: 16-bit char and int, so sizeof int
   is 1; a char holds 300; an unsigned char too wide for int promotes to
   unsigned int, so 65535 + 1 wraps to 0; long, float and double take two
   chars. */
#include <limits.h>
#include "out.h"

static int id(int x) { return x; }

int main(void)
{
    char c;
    unsigned char uc;
    signed char sc;
    char text[] = "ab";

    show("CHAR_BIT", CHAR_BIT);
    show("INT_MAX", INT_MAX);
    show("INT_MIN", INT_MIN);
    show("UINT_MAX", (long)UINT_MAX);
    show("UCHAR_MAX", (long)UCHAR_MAX);
    show("LONG_MAX", LONG_MAX);
    show("LONG_MIN", LONG_MIN);
    show("sizeof char", (long)sizeof(char));
    show("sizeof int", (long)sizeof(int));
    show("sizeof long", (long)sizeof(long));
    show("sizeof float", (long)sizeof(float));
    show("sizeof double", (long)sizeof(double));
    show("sizeof text", (long)sizeof text);
    c = (char)id(300);
    show("char 300", c);
    uc = (unsigned char)id(-1);
    show("uchar -1", (long)uc);
    show("uchar+1", (long)(uc + 1));
    show("uchar>0", uc + 1 > 0);
    sc = (signed char)id(-300);
    show("schar -300", sc);
    show("'A'+1", 'A' + 1);
    show("text[1]-text[0]", text[1] - text[0]);
    return 0;
}
