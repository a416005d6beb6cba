/* Word frequencies: the words of a fixed text counted in a hash table with
   chaining, then sorted by count and name with the library's qsort, and the
   most frequent printed with their share. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ctype.h>

#define BUCKETS 31
#define MAXWORDS 120

struct entry { char word[16]; int count; struct entry *next; };

static const char *text[] = {
    "It was the best of times, it was the worst of times, it was the age of",
    "wisdom, it was the age of foolishness, it was the epoch of belief, it",
    "was the epoch of incredulity, it was the season of Light, it was the",
    "season of Darkness, it was the spring of hope, it was the winter of",
    "despair, we had everything before us, we had nothing before us.",
    0
};

static struct entry pool[MAXWORDS];
static int used;
static struct entry *buckets[BUCKETS];

static unsigned hash(const char *s)
{
    unsigned h = 0;
    while (*s)
        h = (h * 31 + (unsigned char)*s++) % 251;
    return h % BUCKETS;
}

static void count(const char *w)
{
    struct entry *e;
    unsigned h = hash(w);
    for (e = buckets[h]; e; e = e->next)
        if (strcmp(e->word, w) == 0) {
            e->count++;
            return;
        }
    if (used == MAXWORDS)
        return;
    e = &pool[used++];
    strcpy(e->word, w);
    e->count = 1;
    e->next = buckets[h];
    buckets[h] = e;
}

static int by_count(const void *a, const void *b)
{
    const struct entry *x = (const struct entry *)a, *y = (const struct entry *)b;
    if (x->count != y->count)
        return y->count - x->count;
    return strcmp(x->word, y->word);
}

int main(void)
{
    char w[16];
    int i, n, total = 0, longest = 0;
    const char *p;

    for (i = 0; text[i]; i++) {
        for (p = text[i]; *p; ) {
            while (*p && !isalpha((unsigned char)*p))
                p++;
            for (n = 0; isalpha((unsigned char)*p); p++)
                if (n < 15)
                    w[n++] = (char)tolower((unsigned char)*p);
            if (n > 0) {
                w[n] = '\0';
                count(w);
                total++;
                if (n > longest)
                    longest = n;
            }
        }
    }
    qsort(pool, used, sizeof pool[0], by_count);
    printf("%d words, %d different, longest %d letters\n", total, used, longest);
    for (i = 0; i < 8 && i < used; i++)
        printf("%-12s %3d %5.1f%%\n", pool[i].word, pool[i].count,
               100.0 * pool[i].count / total);
    return 0;
}
