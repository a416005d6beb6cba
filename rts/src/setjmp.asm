* setjmp.asm: setjmp(env) and longjmp(env, val).
*
* setjmp keeps in env: AR1 as at its call (the first free word above the
* caller's argument, which the caller pops after the return), AR0 (the
* caller's frame pointer), AR6 and AR7 (register variables the caller may
* keep across calls) and its return address; it returns 0.  longjmp puts
* them back and returns val from that setjmp call (1 when val is 0).
* Compiled functions that call others keep their own return address on the
* software stack, so the hardware stack holds only the return address of
* the call into these routines.
*
* Called from C: ARP = AR1, the first argument at AR1-1, the second at
* AR1-2.  Both return with ARP = AR1.

        .def    _setjmp, _longjmp
        .text
_setjmp:
        MAR     *-                      ; -> env
        LAR     AR2, *+, AR2            ; AR2 = env, AR1 back, ARP = AR2
        SAR     AR1, *+                 ; env[0] = AR1
        SAR     AR0, *+                 ; env[1] = AR0
        SAR     AR6, *+                 ; env[2] = AR6
        SAR     AR7, *+                 ; env[3] = AR7
        POPD    *                       ; env[4] = the return address,
        PSHD    *                       ; which stays on the stack
        MAR     *, AR1
        ZAC
        RET

_longjmp:
        POP                             ; longjmp's own return is dropped
        MAR     *-                      ; -> env
        LAR     AR2, *-                 ; AR2 = env, -> val
        LAC     *
        BNZ     ljval
        LACK    1                       ; val 0 returns 1
ljval:  MAR     *, AR2
        LAR     AR1, *+
        LAR     AR0, *+
        LAR     AR6, *+
        LAR     AR7, *+
        PSHD    *                       ; setjmp's return address
        MAR     *, AR1
        RET
