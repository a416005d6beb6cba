/* Large frames at run time: locals of about 700 and 1,000 words (whose
   pops take several SBRKs or AR0), scalars placed beyond a 130-word array,
   recursion with 40-word frames, and global arrays that span data pages. */
#include "out.h"

static int g1[300];
static long g2[200];
static int gtail;

static long frame_big(int n)
{
    int a[400];
    long b[150];
    int i;
    long s = 0;
    int last;

    for (i = 0; i < 400; i++)
        a[i] = i * 3 - n;
    for (i = 0; i < 150; i++)
        b[i] = (long)a[i * 2] * 1000L + a[399 - i];
    last = a[399] + a[0];
    for (i = 149; i >= 0; i -= 7)
        s += b[i] - a[i + 250];
    return s + last;
}

static int after_big(int x)
{
    int pad[130];
    int y = x * 2;
    int z = x + 5;
    int k;

    for (k = 0; k < 130; k++)
        pad[k] = k ^ x;
    return y + z + pad[129] + pad[0] + pad[64];
}

/* A frame of over 1,000 words with a call in it. */
static long huge(int seed)
{
    int w[1000];
    int i;
    long s = 0;

    for (i = 0; i < 1000; i++)
        w[i] = (i * 7 + seed) & 0x3FF;
    for (i = 999; i >= 0; i -= 3)
        s += (long)w[i] * (i & 7);
    return s + after_big(w[999]);
}

static long rec(int d, long acc)
{
    int loc[40];
    int i;

    if (d == 0)
        return acc;
    for (i = 0; i < 40; i++)
        loc[i] = d * i;
    return rec(d - 1, acc + loc[39] - loc[d % 40]);
}

int main(void)
{
    int i;
    long s = 0;

    for (i = 0; i < 300; i++)
        g1[i] = (i * 37) ^ 0x55;
    for (i = 0; i < 200; i++)
        g2[i] = (long)g1[i + 99] * (i - 100);
    gtail = g1[299] - (int)g2[199];
    for (i = 0; i < 300; i += 13)
        s += g1[i];
    for (i = 199; i >= 0; i -= 11)
        s -= g2[i];
    show("globals", s);
    show("tail", gtail);
    show("big5", frame_big(5));
    show("big-300", frame_big(-300));
    show("after3", after_big(3));
    show("after-1000", after_big(-1000));
    show("huge", huge(11));
    show("rec", rec(30, 7L));
    return 0;
}
