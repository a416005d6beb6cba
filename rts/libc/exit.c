/* exit.c: exit(status) calls the functions atexit registered, the last
 * registered first, then stops the program with the low 8 bits of status
 * as the simulator's exit status.  Output is unbuffered, so the streams
 * have nothing left to deliver.  Returning from main calls exit with
 * main's value.  _exit_hook is set by atexit (so a program that registers
 * nothing links no table).
 */
#include <stdlib.h>

extern void _halt(int status);

void (*_exit_hook)(void) = 0;

void exit(int status)
{
    if (_exit_hook != 0)
        (*_exit_hook)();
    _halt(status);
}
