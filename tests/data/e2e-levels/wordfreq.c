/* Reads its standard input (wordfreq.stdin) to the end with getchar and
   prints the counts of lines, words and characters, then a table of the
   words (letters, folded to lower case) by falling frequency, ties in
   alphabetical order, sorted with qsort. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAXW 64

struct entry {
    char word[16];
    int count;
};

static struct entry table[MAXW];
static int nwords;

static void add(const char *w)
{
    int i;

    for (i = 0; i < nwords; ++i)
        if (strcmp(table[i].word, w) == 0) {
            ++table[i].count;
            return;
        }
    if (nwords < MAXW) {
        strcpy(table[nwords].word, w);
        table[nwords].count = 1;
        ++nwords;
    }
}

static int order(const void *a, const void *b)
{
    const struct entry *x = (const struct entry *)a;
    const struct entry *y = (const struct entry *)b;

    if (x->count != y->count)
        return y->count - x->count;
    return strcmp(x->word, y->word);
}

int main(void)
{
    char w[16];
    int len = 0;
    int c;
    long chars = 0;
    int lines = 0;
    int words = 0;
    int i;

    while ((c = getchar()) != EOF) {
        ++chars;
        if (c == '\n')
            ++lines;
        if (isalpha(c)) {
            if (len < 15)
                w[len++] = (char)tolower(c);
        } else if (len > 0) {
            w[len] = '\0';
            add(w);
            ++words;
            len = 0;
        }
    }
    if (len > 0) {
        w[len] = '\0';
        add(w);
        ++words;
    }
    printf("%d lines, %d words, %ld chars, eof %d\n", lines, words, chars, feof(stdin));
    qsort(table, nwords, sizeof table[0], order);
    for (i = 0; i < nwords; ++i)
        printf("%3d %s\n", table[i].count, table[i].word);
    return 0;
}
