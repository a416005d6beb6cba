/* atexit.c: registers up to 32 functions that exit calls, the last
 * registered first; gives 0, or nonzero when the table is full.  A
 * function may register more or call exit: each runs at most once.
 */
#include <stdlib.h>

#define NATEXIT 32

extern void (*_exit_hook)(void);

static void (*_atexit_fn[NATEXIT])(void);
static int _atexit_n = 0;

static void _atexit_run(void)
{
    void (*f)(void);

    while (_atexit_n > 0) {
        --_atexit_n;
        f = _atexit_fn[_atexit_n];
        (*f)();
    }
}

int atexit(void (*func)(void))
{
    if (_atexit_n >= NATEXIT)
        return -1;
    _atexit_fn[_atexit_n] = func;
    ++_atexit_n;
    _exit_hook = _atexit_run;
    return 0;
}
