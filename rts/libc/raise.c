/* raise.c: delivers sig: with SIG_DFL the program stops with the status
 * 128 + sig (SIGABRT: 134, as abort), with SIG_IGN nothing happens, and a
 * handler is called with sig after the action is reset to SIG_DFL.  Gives
 * 0, or nonzero for an unknown sig.
 */
#include <signal.h>

extern void (*_sig_action[6])(int);
extern int _sig_index(int sig);
extern void _halt(int status);

int raise(int sig)
{
    int i = _sig_index(sig);
    void (*f)(int);

    if (i < 0)
        return -1;
    f = _sig_action[i];
    if (f == SIG_IGN)
        return 0;
    if (f == SIG_DFL)
        _halt(128 + sig);
    _sig_action[i] = SIG_DFL;
    (*f)(sig);
    return 0;
}
