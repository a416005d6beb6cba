/* Reads through pointers to const of objects that are not const: stores
   made through another pointer, by the object's name, through a char
   pointer or to another member of a union change what the next read sees,
   in loops where the read could otherwise be taken as fixed. */
#include <stdio.h>

long gl = -1L;
int gi = -1;
union U { long f1; long f2; } gu = { -1L };
int counts[3];
static const int seven = 7;

/* A store through another pointer in an inner loop. */
void through_other(unsigned p3)
{
    long *p1 = &gl;
    const long *p2 = &gl;
    int *q1 = &gi;
    const int *q2 = &gi;
    int i, j;
    for (i = 0; i <= 2; i++) {
        printf("%d %d\n", (int)*p2, *q2);
        for (j = 0; j <= 1; j++) {
            *p1 = ~(p3 + 5U);
            *q1 = i * 10 + j;
        }
    }
}

/* Another member of a union. */
void union_member(void)
{
    long *a = &gu.f1;
    const long *b = &gu.f2;
    int i, j;
    for (i = 0; i < 3; i++) {
        printf("%ld\n", *b);
        for (j = 0; j < 2; j++)
            *a = i * 7L + j;
    }
}

/* The object stored by its name, and through a char pointer. */
int by_name(void)
{
    const int *p = &counts[1];
    char *c = (char *)&counts[2];
    const int *q = &counts[2];
    int i, s = 0;
    for (i = 0; i < 4; i++) {
        s += *p + *q;
        counts[1] += 5;
        *c = (char)(i + 1);
    }
    return s;
}

/* A const variable read through a pointer keeps its value. */
int const_object(void)
{
    const int *p = &seven;
    int i, s = 0;
    for (i = 0; i < 3; i++) s += *p;
    return s;
}

int main(void)
{
    int s;
    through_other(3);
    union_member();
    s = by_name();
    printf("%d %d %d\n", s, counts[1], counts[2]);
    printf("%d\n", const_object());
    return 0;
}
