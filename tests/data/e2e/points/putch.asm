* putch: writes the character c to port 0
putch   .macro  c
        LACK    c
        CALL    _putc
        .endm
