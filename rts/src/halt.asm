* halt.asm: _halt(status) stops the program: status goes to port 1, which
* the host takes as the exit status (its low 8 bits).  Should the port
* write not stop the machine, a branch to itself with interrupts disabled
* does.  exit, abort and raise end the program through it.
*
* Called from C: ARP = AR1, the argument at AR1-1.

        .def    __halt
        .text
__halt:
        DINT
        MAR     *-                      ; -> status
        OUT     *, 1                    ; port 1: stop with the status
        B       $
