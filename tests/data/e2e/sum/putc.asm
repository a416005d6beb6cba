* putc.asm: writes the low byte of ACC to port 0.
        .def    _putc
        .bss    ch,1

        .text
_putc:
        .if     .VRX70
        LDP     #0
        SACL    PA0             ; port 0 is data word 50h here
        .else
        LDP     #ch
        SACL    ch
        OUT     ch,PA0
        .endif
        RET
