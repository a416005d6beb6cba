/* Primes: a sieve up to 5000, the count per thousand, twin primes, the
   largest gap, a sum in long, and a few factorizations by trial division. */
#include <stdio.h>

#define LIMIT 5000

static char composite[LIMIT + 1];

static void factor(long n)
{
    long d;
    int first = 1;
    printf("%ld =", n);
    for (d = 2; d * d <= n; d++)
        while (n % d == 0) {
            printf("%s %ld", first ? "" : " *", d);
            first = 0;
            n /= d;
        }
    if (n > 1)
        printf("%s %ld", first ? "" : " *", n);
    putchar('\n');
}

int main(void)
{
    int i, j, count = 0, twins = 0, last = 2, gap = 0, gap_at = 0, per[5] = { 0 };
    long sum = 0;

    for (i = 2; i * i <= LIMIT; i++)
        if (!composite[i])
            for (j = i * i; j <= LIMIT; j += i)
                composite[j] = 1;
    for (i = 2; i <= LIMIT; i++) {
        if (composite[i])
            continue;
        count++;
        sum += i;
        per[(i - 1) / 1000]++;
        if (i - last == 2)
            twins++;
        if (i - last > gap) {
            gap = i - last;
            gap_at = last;
        }
        last = i;
    }
    printf("%d primes up to %d, sum %ld, largest %d\n", count, LIMIT, sum, last);
    for (i = 0; i < 5; i++)
        printf("  %4d-%4d: %d\n", i * 1000 + 1, (i + 1) * 1000, per[i]);
    printf("%d twin pairs, largest gap %d after %d\n", twins, gap, gap_at);
    factor(65535L);
    factor(65537L);
    factor(1000003L);
    factor(2147483646L);
    factor(123456789L);
    return 0;
}
