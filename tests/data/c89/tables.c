/* Tables and numbers: a CRC-16 table built at run time, a string table,
   Newton's square root, a matrix product, local aggregates with initializers
   and an error exit through goto. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define POLY 0xA001u

struct op {
    char name[8];
    int code;
    double weight;
};

/* Filled by build_crc, which must run before crc16. */
static unsigned crc_table[256];
static const struct op ops[] = {
    { "add", 1, 1.0 },
    { "sub", 2, 1.0 },
    { "mul", 3, 2.5 },
    { "div", 4, 4.0 },
    { "", 0 }
};
static const char *const months[12] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"
};
static int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
/* Elements left out are zero, so the first row is 1, 0, 0. */
static double identity[3][3] = { { 1.0 }, { 0.0, 1.0 }, { 0.0, 0.0, 1.0 } };

/* Runs each byte value through eight shifts, low bit first, applying POLY when a 1 drops out.
   Entry 1 becomes 0xC0C1. */
static void build_crc(void)
{
    unsigned i, j, c;
    for (i = 0; i < 256; i++) {
        c = i;
        for (j = 0; j < 8; j++)
            c = (c & 1) ? (c >> 1) ^ POLY : c >> 1;
        crc_table[i] = c;
    }
}

static unsigned crc16(const char *s, int n)
{
    unsigned crc = 0xFFFF;
    /* The mask keeps the index within the 256 entries. With n at zero the starting value 0xFFFF is
       returned. */
    while (n-- > 0)
        crc = (crc >> 8) ^ crc_table[(crc ^ (unsigned char)*s++) & 0xFF];
    return crc;
}

static double root(double x)
{
    double g = x / 2.0, last;
    int i;
    /* Returning here keeps zero and negative input away from the division by g. */
    if (x <= 0.0)
        return 0.0;
    for (i = 0; i < 30; i++) {
        last = g;
        g = (g + x / g) / 2.0;
        /* Stops once a step changes nothing; the limit of 30 covers values that never settle. For
           2.0 the guesses run 1, 1.5, 1.41667. */
        if (g == last)
            break;
    }
    return g;
}

/* r must not be a or b, since its elements are written while the inputs are still being read. */
static void multiply(double a[3][3], double b[3][3], double r[3][3])
{
    int i, j, k;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++) {
            double sum = 0.0;
            for (k = 0; k < 3; k++)
                sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
}

/* The scan ends at a name whose first character is null, so new entries go before the last one.
   Unknown names give -1. */
static int lookup(const char *name)
{
    const struct op *p;
    for (p = ops; p->name[0] != '\0'; p++)
        if (strcmp(p->name, name) == 0)
            return p->code;
    return -1;
}

int year_days(int leap)
{
    int total = 0, m;
    for (m = 0; m < 12; m++)
        total += days[m] + (m == 1 && leap);
    return total;
}

int main(void)
{
    double m[3][3] = { { 2.0, 0.0, 0.0 }, { 0.0, 3.0, 0.0 }, { 0.0, 0.0, 4.0 } };
    double r[3][3];
    char text[] = "The quick brown fox";
    struct op local = { "neg", 5, 0.5 };
    int codes[4] = { 0 }, i, status = 0;
    char *buffer;

    build_crc();
    printf("crc %04x\n", crc16(text, (int)strlen(text)));
    printf("root %g\n", root(2.0));
    multiply(m, identity, r);
    for (i = 0; i < 3; i++)
        if (r[i][i] != m[i][i])
            goto fail;
    codes[0] = lookup("add");
    codes[1] = lookup("mul");
    /* "neg" and "Jan" are not in ops, so both give -1 and the final line reads 1 3 -1 -1 366. */
    codes[2] = lookup(local.name);
    codes[3] = lookup(months[0]);
    buffer = malloc(32);
    if (buffer == NULL)
        goto fail;
    /* "Feb has 28 days" takes 16 bytes with its terminator, within the 32 allocated. */
    sprintf(buffer, "%s has %d days", months[1], days[1]);
    puts(buffer);
    free(buffer);
    printf("%d %d %d %d %d\n", codes[0], codes[1], codes[2], codes[3], year_days(1));
    return 0;
/* Neither jump here holds allocated memory, so nothing needs freeing. */
fail:
    status = 1;
    puts("failed");
    return status;
}
