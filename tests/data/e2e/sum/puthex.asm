* puthex.asm: writes the low byte of ACC as two hex digits.
        .def    _puthex
        .ref    _putc
        .bss    hexval,1

        .text
_puthex:
        LDP     #hexval
        SACL    hexval
        SFR
        SFR
        SFR
        SFR
        CALL    hexdig          ; high digit
        LDP     #hexval
        LACC    hexval
hexdig: AND     #0Fh            ; low digit, or a call for the high one
        SUB     #10
        BGEZ    letter
        ADD     #10+'0'
        B       _putc
letter: ADD     #'A'
        B       _putc
