* putc.asm: the run-time library's one routine. Writes the low byte of the
* accumulator to host port 0.
        .def    _putc
        .bss    ch,1

        .text
_putc:  LDP     #ch
        SACL    ch
        OUT     ch,PA0
        RET
