* main.asm: x + arr[0] + arr[1] + arr[2], printed in hex and returned.
        .def    _main
        .ref    _x, _arr, _puthex, _putc
        .bss    total,1

        .text
_main:  LAR     AR5,#_arr
        MAR     *,AR5
        LDP     #_x
        LACC    _x
        ADD     *+
        ADD     *+
        ADD     *+
        LDP     #total
        SACL    total
        CALL    _puthex
        LACC    #10
        CALL    _putc
        LDP     #total
        LACC    total
        RET
