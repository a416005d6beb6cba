* putchar.asm: putchar(c) writes the low 8 bits of c as one byte to port 0,
* the host's standard output, and returns that byte (0-255).
*
* Called from C: ARP = AR1, the argument at AR1-1 (the caller pops it).
* Returns with ARP = AR1; only ACC and the argument word change.

        .def    _putchar
        .text
_putchar:
        MAR     *-                      ; -> c
        ZALS    *
        ANDK    0FFh
        SACL    *                       ; the byte itself
        OUT     *, 0                    ; port 0: one byte to the host
        MAR     *+                      ; AR1 back
        RET
