/* Sums kept in long variables stepped once a pass through loops that count
   up to 40000 or more: a 16-bit count above 32767 adds as an unsigned value
   when the optimizer moves the step out of the loop. */
#include <stdio.h>

unsigned long count_up(unsigned n)
{
    unsigned i;
    unsigned long t = 0;
    for (i = 0; i < n; i++)
        t += 1;
    return t;
}

long step_three(unsigned n)
{
    unsigned i;
    long t = 5;
    for (i = 0; i < n; i++)
        t += 3;
    return t;
}

unsigned long count_down_from_zero(unsigned n)
{
    unsigned i;
    unsigned long t = 0;
    for (i = 0; i < n; i++)
        t -= 1;
    return t;
}

long constant_count(void)
{
    unsigned i;
    long t = 0;
    for (i = 0; i < 50000u; i++)
        t += 2;
    return t;
}

long whole_range(void)
{
    unsigned i;
    long t = 0;
    for (i = 0; i != 65535u; i++)
        t++;
    return t;
}

int main(void)
{
    printf("%lu %lu %lu\n", count_up(40000u), count_up(1), count_up(0));
    printf("%ld %ld\n", step_three(40000u), step_three(32768u));
    printf("%lu\n", count_down_from_zero(40000u));
    printf("%ld %ld\n", constant_count(), whole_range());
    return 0;
}
