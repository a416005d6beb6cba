* putc.asm: putchar(c) until the run-time library has its own. Takes the
* argument from the software stack (the caller pushed it and pops it), writes
* its low byte to host port 0 and returns it in the accumulator.
        .def    _putchar
        .bss    ch,1

        .text
_putchar:
        LARP    AR1
        MAR     *-
        LAC     *+
        LDPK    ch
        SACL    ch
        OUT     ch,0
        RET
