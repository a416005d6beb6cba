/* A small interpreter: numbered lines of LET, PRINT, IF ... GOTO and END,
   with expressions of + - * / and parentheses over 26 variables. */
#include <stdio.h>
#include <string.h>
#include <ctype.h>

#define MAXLINES 32
#define LINELEN 64

enum token { T_END, T_NUM, T_VAR, T_OP, T_LPAREN, T_RPAREN, T_KEYWORD, T_ERROR };

struct line {
    int number;
    char text[LINELEN];
};

static struct line program[MAXLINES] = {
    { 10, "LET A = 1" },
    { 20, "LET B = 1" },
    { 30, "PRINT A" },
    { 40, "LET C = A + B" },
    { 50, "LET A = B" },
    { 60, "LET B = C" },
    { 70, "IF A < 100 GOTO 30" },
    { 80, "END" }
};
/* Must equal the number of entries filled in above, since run and find stop at this count. */
static int line_count = 8;
static long vars[26];
/* Shared by all the parsing functions: each starts here and leaves it just past the text it
   consumed. */
static const char *cursor;
/* Once set it stays set. The parsers still return a value after an error, and run tests the flag
   before the next line. */
static int failed;

static void skip_blanks(void)
{
    while (*cursor == ' ' || *cursor == '\t')
        cursor++;
}

static long expression(void);

static long primary(void)
{
    long v = 0;
    skip_blanks();
    if (isdigit(*cursor)) {
        while (isdigit(*cursor))
            v = v * 10 + (*cursor++ - '0');
        return v;
    }
    if (*cursor >= 'A' && *cursor <= 'Z')
        return vars[*cursor++ - 'A'];
    if (*cursor == '(') {
        cursor++;
        v = expression();
        skip_blanks();
        if (*cursor == ')')
            cursor++;
        else
            failed = 1;
        return v;
    }
    /* Recursing into primary makes the minus bind tighter than * and /, and allows repeated signs. */
    if (*cursor == '-') {
        cursor++;
        return -primary();
    }
    failed = 1;
    return 0;
}

/* Folding into v as it goes makes the operators group to the left: 8/4/2 gives 2, then 1. */
static long term(void)
{
    long v = primary(), r;
    for (;;) {
        skip_blanks();
        switch (*cursor) {
        case '*':
            cursor++;
            v *= primary();
            break;
        case '/':
            cursor++;
            r = primary();
            if (r == 0) {
                failed = 1;
                return 0;
            }
            v /= r;
            break;
        default:
            return v;
        }
    }
}

static long expression(void)
{
    long v = term();
    for (;;) {
        skip_blanks();
        if (*cursor == '+') {
            cursor++;
            v += term();
        } else if (*cursor == '-') {
            cursor++;
            v -= term();
        } else {
            return v;
        }
    }
}

static int condition(void)
{
    long a = expression(), b;
    char op;
    skip_blanks();
    op = *cursor++;
    b = expression();
    switch (op) {
    case '<': return a < b;
    case '>': return a > b;
    case '=': return a == b;
    }
    failed = 1;
    return 0;
}

/* Matches a prefix and moves past it only on success, so run can try one keyword after another at
   the same place. */
static int keyword(const char *word)
{
    int n = strlen(word);
    skip_blanks();
    if (strncmp(cursor, word, n) != 0)
        return 0;
    cursor += n;
    return 1;
}

static int find(int number)
{
    int i;
    for (i = 0; i < line_count; i++)
        if (program[i].number == number)
            return i;
    return -1;
}

int run(void)
{
    int pc = 0, steps = 0, var;
    while (pc >= 0 && pc < line_count && !failed) {
        /* Bounds the lines executed, so that a program looping through GOTO still ends, with -1. */
        if (++steps > 1000)
            return -1;
        cursor = program[pc].text;
        if (keyword("LET")) {
            skip_blanks();
            var = *cursor++ - 'A';
            skip_blanks();
            if (*cursor++ != '=') {
                failed = 1;
                break;
            }
            vars[var] = expression();
        } else if (keyword("PRINT")) {
            printf("%ld\n", expression());
        } else if (keyword("IF")) {
            if (condition() && keyword("GOTO")) {
                /* find turns the line number into an index, and continue skips pc++ so that the
                   target itself runs next. */
                pc = find((int)expression());
                continue;
            }
        } else if (keyword("END")) {
            break;
        } else {
            failed = 1;
        }
        pc++;
    }
    return failed ? -1 : 0;
}

int main(void)
{
    return run() != 0;
}
