/* setjmp.h: non-local jumps.  A jmp_buf keeps the software stack and frame
   pointers (AR1, AR0), the callee-saved registers AR6 and AR7 and the
   return address. */
#ifndef _SETJMP_H
#define _SETJMP_H

typedef int jmp_buf[8];

extern int  setjmp(jmp_buf env);
extern void longjmp(jmp_buf env, int val);

#endif
