/* signal.h: signal gives the previous action (SIG_DFL at the start), a
   handler runs once per raise with its signal number and finds the action
   reset to SIG_DFL, SIG_IGN makes raise do nothing, a handler may install
   itself again, an unknown signal gives SIG_ERR with errno EINVAL and
   raise fails, a SIGABRT handler runs inside abort() (here it leaves with
   longjmp), and at last raise with SIG_DFL ends the program with the
   status 128 + SIGTERM, running no atexit function.
   expected exit status: 143 */
#include <errno.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

static volatile sig_atomic_t got;
static volatile sig_atomic_t count;
static jmp_buf back;

static void h(int sig)
{
    got = sig;
    ++count;
}

static void again(int sig)
{
    signal(sig, again);
    ++count;
}

static void on_abort(int sig)
{
    got = sig;
    longjmp(back, 7);
}

static void never(void)
{
    printf("atexit ran\n");
}

int main(void)
{
    void (*old)(int);
    int r;
    static const int sigs[6] = { SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM };
    int i;

    printf("numbers %d %d %d %d %d %d\n", SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM);
    for (i = 0; i < 6; ++i) {
        old = signal(sigs[i], h);
        printf(" %d", old == SIG_DFL);
    }
    printf("\n");

    count = 0;
    r = raise(SIGINT);
    printf("1 %d %d %d\n", r, (int)got, (int)count);
    old = signal(SIGINT, SIG_IGN);
    printf("2 %d\n", old == SIG_DFL);
    r = raise(SIGINT);
    old = signal(SIGINT, SIG_IGN);
    printf("3 %d %d %d\n", r, (int)count, old == SIG_IGN);
    r = raise(SIGFPE);
    old = signal(SIGFPE, h);
    printf("4 %d %d %d %d\n", r, (int)got, (int)count, old == SIG_DFL);

    count = 0;
    signal(SIGSEGV, again);
    raise(SIGSEGV);
    raise(SIGSEGV);
    old = signal(SIGSEGV, SIG_DFL);
    printf("5 %d %d\n", (int)count, old == again);

    errno = 0;
    old = signal(99, h);
    r = errno;
    printf("6 %d %d %d", old == SIG_ERR, r, raise(99) != 0);
    errno = 0;
    old = signal(SIGILL, SIG_ERR);
    printf(" %d %d %d\n", old == SIG_ERR, errno, signal(0, SIG_IGN) == SIG_ERR);

    signal(SIGABRT, on_abort);
    got = 0;
    r = setjmp(back);
    if (r == 0) {
        abort();
        printf("abort returned\n");
    }
    old = signal(SIGABRT, SIG_DFL);
    printf("7 %d %d %d\n", r, (int)got, old == SIG_DFL);

    atexit(never);
    signal(SIGTERM, SIG_DFL);
    printf("8 raise SIGTERM\n");
    raise(SIGTERM);
    printf("after raise\n");
    return 0;
}
