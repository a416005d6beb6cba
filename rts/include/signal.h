/* signal.h: signals.  Nothing outside the program raises one; raise
   delivers them.  The default action of every signal ends the program
   with the status 128 + its number. */
#ifndef _SIGNAL_H
#define _SIGNAL_H

typedef int sig_atomic_t;

#define SIG_DFL ((void (*)(int))0)
#define SIG_ERR ((void (*)(int))-1)
#define SIG_IGN ((void (*)(int))1)

#define SIGINT  2
#define SIGILL  4
#define SIGABRT 6
#define SIGFPE  8
#define SIGSEGV 11
#define SIGTERM 15

extern void (*signal(int sig, void (*func)(int)))(int);
extern int raise(int sig);

#endif
