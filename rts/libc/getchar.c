/* getchar.c: the next character of stdin, or EOF (see fgetc). */
#include <stdio.h>

int getchar(void)
{
    return fgetc(stdin);
}
