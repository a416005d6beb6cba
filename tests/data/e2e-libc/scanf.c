/* The scanf family through sscanf: each row prints the returned count and
   the values assigned (unassigned variables keep their marks: int -99,
   long -99, strings "#").  16-bit int, 32-bit long, single float. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

/* Runs sscanf on one literal string per row and prints what it returned and stored. The result
   variables are shared by all rows, so a row calls reset first; otherwise a value left by an
   earlier row could pass for a fresh result. The number that starts a row's output identifies it,
   and errno is printed where range errors matter. */
static int i1, i2, i3, n1, n2;
static long l1;
static short h1;
static unsigned u1, u2;
static unsigned long ul1;
static float f1, f2;
static double d1;
static long double ld1;
static char s1[32], s2[32];
static char c3[4];
static void *p1;

/* h1 and p1 are not marked here; only rows 22 and 23 use them. */
static void reset(void)
{
    i1 = i2 = i3 = n1 = n2 = -99;
    l1 = -99;
    u1 = u2 = 9999;
    ul1 = 9999;
    f1 = f2 = -99.0f;
    d1 = -99.0;
    ld1 = -99.0L;
    strcpy(s1, "#");
    strcpy(s2, "#");
    /* The four marks fill c3 with no terminator, so rows that read it print single characters and
       not a string. */
    c3[0] = c3[1] = c3[2] = c3[3] = '#';
    /* Library functions never set errno back to zero, so an old ERANGE would show up in later
       rows. */
    errno = 0;
}

int main(void)
{
    int r;

    /* integers */
    reset(); r = sscanf("42", "%d", &i1);                 printf("1 %d %d\n", r, i1);
    /* %d skips white space by itself, so the two directives need no space between them. */
    reset(); r = sscanf("  -17  +8", "%d%d", &i1, &i2);   printf("2 %d %d %d\n", r, i1, i2);
    reset(); r = sscanf("32767 -32768", "%d %d", &i1, &i2); printf("3 %d %d %d %d\n", r, i1, i2, errno);
    /* One above the largest 16-bit int, so the printed errno belongs to the result. */
    reset(); r = sscanf("32768", "%d", &i1);              printf("4 %d %d %d\n", r, i1, errno);
    reset(); r = sscanf("-40000", "%d", &i1);             printf("5 %d %d %d\n", r, i1, errno);
    reset(); r = sscanf("99999999999", "%ld", &l1);       printf("6 %d %ld %d\n", r, l1, errno);
    reset(); r = sscanf("-2147483648 70000", "%ld%lu", &l1, &ul1); printf("7 %d %ld %lu\n", r, l1, ul1);
    /* %x accepts a sign too: -1 becomes 65535 in a 16-bit unsigned. */
    reset(); r = sscanf("65535 -1", "%u%x", &u1, &u2);    printf("8 %d %u %u\n", r, u1, u2);
    reset(); r = sscanf("70000", "%u", &u1);              printf("9 %d %u %d\n", r, u1, errno);
    reset(); r = sscanf("-1", "%lu", &ul1);               printf("10 %d %lu\n", r, ul1);
    /* %x allows a 0x prefix and %i takes its base from one, so all three fields give 31. */
    reset(); r = sscanf("0x1F 0X1f 1f", "%x %i %x", &i1, &i2, &i3); printf("11 %d %d %d %d\n", r, i1, i2, i3);
    reset(); r = sscanf("017 017 0", "%i %o %i", &i1, &i2, &i3); printf("12 %d %d %d %d\n", r, i1, i2, i3);
    reset(); r = sscanf("12345", "%3d%d", &i1, &i2);      printf("13 %d %d %d\n", r, i1, i2);
    /* The sign counts towards the width: %2d takes "-1" and leaves 23 for the next conversion. */
    reset(); r = sscanf("-123", "%2d%d", &i1, &i2);       printf("14 %d %d %d\n", r, i1, i2);
    reset(); r = sscanf("0x", "%x", &i1);                 printf("15 %d %d\n", r, i1);
    reset(); r = sscanf("0xg", "%i%s", &i1, s1);          printf("16 %d %d %s\n", r, i1, s1);
    /* The leading 0 makes %i octal, 8 is no octal digit, so i1 is 0 and %d reads 89. */
    reset(); r = sscanf("089", "%i%d", &i1, &i2);         printf("17 %d %d %d\n", r, i1, i2);
    reset(); r = sscanf("12abc", "%d%s", &i1, s1);        printf("18 %d %d %s\n", r, i1, s1);
    reset(); r = sscanf("abc", "%d", &i1);                printf("19 %d %d\n", r, i1);
    reset(); r = sscanf("-", "%d", &i1);                  printf("20 %d %d\n", r, i1);
    /* White space may come before a sign but not after it, so nothing is converted and the count
       is 0. */
    reset(); r = sscanf("+ 5", "%d", &i1);                printf("21 %d %d\n", r, i1);
    reset(); r = sscanf("7 8", "%hd %ld", &h1, &l1);      printf("22 %d %d %ld\n", r, h1, l1);
    reset(); r = sscanf("1234", "%p", &p1);               printf("23 %d %d\n", r, p1 == (void *)0x1234);

    /* end of input: empty, only white space, inside a conversion, later */
    reset(); r = sscanf("", "%d", &i1);                   printf("24 %d %d\n", r, i1);
    /* White space is skipped first and then the input ends, which gives EOF and not 0. */
    reset(); r = sscanf("   \n\t", "%d", &i1);            printf("25 %d %d\n", r, i1);
    reset(); r = sscanf("", "%n", &n1);                   printf("26 %d %d\n", r, n1);
    /* The end comes after one finished conversion, so the count is 1 and i2 keeps its mark. */
    reset(); r = sscanf("5", "%d%d", &i1, &i2);           printf("27 %d %d %d\n", r, i1, i2);
    reset(); r = sscanf("5", "%d,%d", &i1, &i2);          printf("28 %d %d %d\n", r, i1, i2);
    reset(); r = sscanf("5;6", "%d,%d", &i1, &i2);        printf("29 %d %d %d\n", r, i1, i2);
    reset(); r = sscanf("", "x%d", &i1);                  printf("30 %d %d\n", r, i1);
    reset(); r = sscanf("x", "x%d", &i1);                 printf("31 %d %d\n", r, i1);
    reset(); r = sscanf("5", "%*d%d", &i1);               printf("32 %d %d\n", r, i1);
    reset(); r = sscanf("ab", "%3c", c3);                 printf("33 %d %c%c%c\n", r, c3[0], c3[1], c3[2]);
    reset(); r = sscanf("1e+", "%f", &f1);                printf("34 %d %g\n", r, f1);
    reset(); r = sscanf("1e+x", "%f%s", &f1, s1);         printf("35 %d %g %s\n", r, f1, s1);

    /* strings, characters, scan sets, %n, %%, suppression */
    reset(); r = sscanf("  hello world", "%s%s", s1, s2); printf("36 %d %s %s\n", r, s1, s2);
    reset(); r = sscanf("abcdef", "%3s%s", s1, s2);       printf("37 %d %s %s\n", r, s1, s2);
    /* %c does not skip white space: the blank itself lands in c3[0]. The space in the format of
       row 39 is what skips it. */
    reset(); r = sscanf(" xy", "%c%c%c", &c3[0], &c3[1], &c3[2]); printf("38 %d [%c%c%c]\n", r, c3[0], c3[1], c3[2]);
    reset(); r = sscanf(" xy", " %c", &c3[0]);            printf("39 %d [%c]\n", r, c3[0]);
    /* "def" and its terminator fill the four bytes of c3 exactly; a longer tail in the input would
       overrun it. */
    reset(); r = sscanf("abc123def", "%[a-z]%[0-9]%s", s1, s2, c3); printf("40 %d %s %s\n", r, s1, s2);
    reset(); r = sscanf("key = value;rest", "%[^= ] = %[^;];", s1, s2); printf("41 %d %s %s\n", r, s1, s2);
    /* A ] right after the opening bracket is a member of the set, and so is a leading minus,
       giving "]]" and "a-b". */
    reset(); r = sscanf("]]a-b", "%[]]%[-ab]", s1, s2);   printf("42 %d %s %s\n", r, s1, s2);
    reset(); r = sscanf("123", "%[a-z]", s1);             printf("43 %d %s\n", r, s1);
    reset(); r = sscanf("aaaa", "%2[a]%s", s1, s2);       printf("44 %d %s %s\n", r, s1, s2);
    /* %n stores the characters read so far and is not counted: n1 is 5, n2 is 9, and the count
       stays 1. */
    reset(); r = sscanf("  abc  de", "%s%n %*s%n", s1, &n1, &n2); printf("45 %d %s %d %d\n", r, s1, n1, n2);
    reset(); r = sscanf("100%", "%d%%", &i1);             printf("46 %d %d\n", r, i1);
    reset(); r = sscanf("100 x", "%d%%", &i1);            printf("47 %d %d\n", r, i1);
    reset(); r = sscanf("a1b2", "%*c%d%*c%d%ln", &i1, &i2, &l1); printf("48 %d %d %d %ld\n", r, i1, i2, l1);
    /* The literal minus eats each separator; without it %d would read -02 as a negative month. */
    reset(); r = sscanf("date: 2024-02-29", "date:%d-%d-%d", &i1, &i2, &i3); printf("49 %d %d %d %d\n", r, i1, i2, i3);

    /* floating conversions (single precision) */
    reset(); r = sscanf("3.25 -0.5e1", "%f%e", &f1, &f2); printf("50 %d %g %g\n", r, f1, f2);
    reset(); r = sscanf("1e40 1e-50", "%g%lf", &f1, &d1); printf("51 %d %g %g %d\n", r, f1, d1, errno);
    /* A lone point has no digit, so the third conversion fails and the count is 2. */
    reset(); r = sscanf(".5 5. .", "%f%f%f", &f1, &f2, &d1); printf("52 %d %g %g %g\n", r, f1, f2, d1);
    reset(); r = sscanf("1.5e2x", "%4f%s", &f1, s1);      printf("53 %d %g %s\n", r, f1, s1);
    reset(); r = sscanf("0.1", "%Lf", &ld1);              printf("54 %d %.9Lg\n", r, ld1);
    /* 16777217 is 2^24 + 1, which needs one bit more than a single holds, so it rounds to
       16777216. */
    reset(); r = sscanf("16777217 -0", "%E%G", &f1, &f2); printf("55 %d %.9g %g\n", r, f1, f2);
    return 0;
}
