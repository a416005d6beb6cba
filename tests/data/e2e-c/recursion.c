/* Recursion: factorial in long, Fibonacci, Ackermann, the towers of Hanoi,
   Euclid's gcd, mutual recursion, and a recursive descent evaluator of a
   small expression string, each call with its own locals. */
#include "out.h"

/* Runs independent recursive functions and then an expression evaluator, printing each result from
   main. In the evaluator, eval points the shared cursor at the string, and expr, term and factor
   each consume their part of it and return an int. Precedence comes from the nesting: expr asks
   term for operands, term asks factor, and factor returns to expr for a parenthesis. */
static long fact(int n) { return n <= 1 ? 1L : n * fact(n - 1); }
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

/* The inner call supplies the second argument of the outer one, so depth grows quickly; both
   arguments must start at 0 or above. */
static int ack(int m, int n)
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ack(m - 1, 1);
    return ack(m - 1, ack(m, n - 1));
}

/* Accumulates across calls and is not reset by hanoi; 10 discs add 1023, which is 2 to the 10th
   less 1. */
static long moves;
static void hanoi(int n, int from, int to, int via)
{
    if (n == 0)
        return;
    hanoi(n - 1, from, via, to);
    moves++;
    hanoi(n - 1, via, to, from);
}

/* The remainder takes the sign of the dividend: (-48, 18) goes to (18, -12), (-12, 6) and (6, 0),
   giving 6. */
static int gcd(int a, int b) { return b == 0 ? a : gcd(b, a % b); }

static int is_odd(int n);
static int is_even(int n) { return n == 0 ? 1 : is_odd(n - 1); }
static int is_odd(int n) { return n == 0 ? 0 : is_even(n - 1); }

/* expr := term { (+|-) term }; term := factor { (*|/) factor };
   factor := digits | '(' expr ')' | '-' factor */
static const char *at;
static int expr(void);

static int factor(void)
{
    int v = 0;
    if (*at == '(') {
        at++;
        v = expr();
        /* expr stops at the ')' because it is not an operator it handles; this steps past it. */
        at++;
        return v;
    }
    if (*at == '-') {
        at++;
        /* Negates one factor only, so a minus sign binds tighter than * and may follow an
           operator, as in 2*-5. */
        return -factor();
    }
    while (*at >= '0' && *at <= '9')
        v = v * 10 + (*at++ - '0');
    return v;
}

static int term(void)
{
    int v = factor();
    while (*at == '*' || *at == '/') {
        /* The operator is saved in a local before factor moves the cursor. Looping instead of
           recursing on the right keeps the operators left-associative. */
        char op = *at++;
        int r = factor();
        v = op == '*' ? v * r : v / r;
    }
    return v;
}

static int expr(void)
{
    int v = term();
    while (*at == '+' || *at == '-') {
        char op = *at++;
        int r = term();
        v = op == '+' ? v + r : v - r;
    }
    return v;
}

static int eval(const char *s)
{
    at = s;
    return expr();
}

int main(void)
{
    show("fact(12)", fact(12));
    show("fib(18)", fib(18));
    show("ack(2,3)", ack(2, 3));
    show("ack(3,3)", ack(3, 3));
    hanoi(10, 1, 3, 2);
    show("hanoi(10)", moves);
    show("gcd(1071,462)", gcd(1071, 462));
    show("gcd(-48,18)", gcd(-48, 18));
    show("even(31)", is_even(31));
    show("odd(31)", is_odd(31));
    show("eval1", eval("2+3*4"));
    show("eval2", eval("(2+3)*4-100/7"));
    show("eval3", eval("-(17-20)*-(3)+1000/(2*-5)"));
    show("eval4", eval("((((((1+1)*2)*2)*2)*2)*2)-63"));
    return 0;
}
