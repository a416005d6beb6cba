* exit.asm: exit(status) and abort() stop the program.
*
* exit writes status to port 1, which the host takes as the exit status
* (its low 8 bits); abort stops the same way with the status 134.  Should
* the port write not stop the machine, a branch to itself with interrupts
* disabled does.  Called from C: ARP = AR1, exit's argument at AR1-1.

        .def    _exit, _abort
        .text
_exit:
        DINT
        MAR     *-                      ; -> status
        LAC     *
        OUT     *, 1                    ; port 1: stop with the status
        B       $

_abort:
        DINT
        LACK    134
        SACL    *                       ; TOP is free
        OUT     *, 1
        B       $
