* main.asm: prints the dot product in hex and stops with it.
        .def    _c_int0
        .ref    _dot, _puthex, _putc, _exit
        .bss    prod,1

        .text
_c_int0:
        CALL    _dot
        LDP     #prod
        SACL    prod
        CALL    _puthex
        LACC    #10
        CALL    _putc
        LDP     #prod
        LACC    prod
        B       _exit
