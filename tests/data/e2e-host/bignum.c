/* Big numbers in arrays of decimal digits: factorials up to 40!, powers of
   two up to 2^128, and a long Fibonacci number, each printed in full with a
   digit sum as a check. */
#include <stdio.h>

#define DIGITS 80

struct big { int n; unsigned char d[DIGITS]; };   /* least significant first */

static void set(struct big *b, unsigned v)
{
    b->n = 0;
    do {
        b->d[b->n++] = (unsigned char)(v % 10);
        v /= 10;
    } while (v != 0);
}

static void mul_small(struct big *b, unsigned m)
{
    unsigned long carry = 0;
    int i;
    for (i = 0; i < b->n; i++) {
        carry += (unsigned long)b->d[i] * m;
        b->d[i] = (unsigned char)(carry % 10);
        carry /= 10;
    }
    while (carry != 0 && b->n < DIGITS) {
        b->d[b->n++] = (unsigned char)(carry % 10);
        carry /= 10;
    }
}

static void add(struct big *r, const struct big *a, const struct big *b)
{
    int i, carry = 0, n = a->n > b->n ? a->n : b->n;
    for (i = 0; i < n; i++) {
        int s = carry + (i < a->n ? a->d[i] : 0) + (i < b->n ? b->d[i] : 0);
        r->d[i] = (unsigned char)(s % 10);
        carry = s / 10;
    }
    r->n = n;
    if (carry && n < DIGITS)
        r->d[r->n++] = (unsigned char)carry;
}

static void print(const char *label, const struct big *b)
{
    int i, sum = 0;
    printf("%s = ", label);
    for (i = b->n - 1; i >= 0; i--) {
        putchar('0' + b->d[i]);
        sum += b->d[i];
    }
    printf(" (%d digits, digit sum %d)\n", b->n, sum);
}

int main(void)
{
    struct big f, p, a, b, c;
    char label[16];
    unsigned i;

    set(&f, 1);
    for (i = 2; i <= 40; i++) {
        mul_small(&f, i);
        if (i % 10 == 0) {
            sprintf(label, "%u!", i);
            print(label, &f);
        }
    }
    set(&p, 1);
    for (i = 1; i <= 128; i++) {
        mul_small(&p, 2);
        if (i == 16 || i == 32 || i == 64 || i == 128) {
            sprintf(label, "2^%u", i);
            print(label, &p);
        }
    }
    set(&a, 0);
    set(&b, 1);
    for (i = 2; i <= 200; i++) {
        add(&c, &a, &b);
        a = b;
        b = c;
    }
    print("fib(200)", &b);
    return 0;
}
