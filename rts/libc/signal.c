/* signal.c: sets what raise does for sig (SIG_DFL, SIG_IGN or a handler)
 * and gives what was set before; an unknown sig or a func of SIG_ERR gives
 * SIG_ERR and sets errno to EINVAL.  abort() calls a SIGABRT handler
 * through _abort_hook before it stops the program.
 */
#include <errno.h>
#include <signal.h>

extern void (*_abort_hook)(void);

/* The actions of SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM (all
   SIG_DFL at the start). */
void (*_sig_action[6])(int);

int _sig_index(int sig)
{
    switch (sig) {
    case SIGINT:
        return 0;
    case SIGILL:
        return 1;
    case SIGABRT:
        return 2;
    case SIGFPE:
        return 3;
    case SIGSEGV:
        return 4;
    case SIGTERM:
        return 5;
    default:
        return -1;
    }
}

/* abort(): a SIGABRT handler runs (reset to SIG_DFL first, as raise does). */
static void _sig_on_abort(void)
{
    void (*f)(int) = _sig_action[2];

    if (f != SIG_DFL && f != SIG_IGN) {
        _sig_action[2] = SIG_DFL;
        (*f)(SIGABRT);
    }
}

void (*signal(int sig, void (*func)(int)))(int)
{
    int i = _sig_index(sig);
    void (*old)(int);

    if (i < 0 || func == SIG_ERR) {
        errno = EINVAL;
        return SIG_ERR;
    }
    old = _sig_action[i];
    _sig_action[i] = func;
    _abort_hook = _sig_on_abort;
    return old;
}
