/* abort.c: abnormal end: a handler signal installed for SIGABRT runs first
 * (_abort_hook, set by signal), then the program stops with the status 134
 * (128 + SIGABRT) whatever the handler did, unless it never returns (a
 * longjmp).  Nothing is printed and the atexit functions do not run.
 */
#include <stdlib.h>

extern void _halt(int status);

void (*_abort_hook)(void) = 0;

void abort(void)
{
    if (_abort_hook != 0)
        (*_abort_hook)();
    _halt(134);
}
