* main.asm: sums the prime table of vec.asm and reports the sum in hex,
* then stops with the sum as the exit status.
        .include "defs.inc"
        .def    _c_int0
        .ref    _vsum, _puthex, _putc, _exit, table
        .bss    result,1

        .text
_c_int0:
        LAR     AR2,#table      ; AR2 -> first word of the table
        LACC    #TABLEN
        CALL    _vsum           ; ACC = sum of the table
        LDP     #result
        SACL    result
        CALL    _puthex         ; two hex digits of the sum
        LACC    #10
        CALL    _putc
        LDP     #result
        LACC    result
        B       _exit
