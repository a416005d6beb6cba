* main.asm: prints each word of the table as four hex digits per line.
        .def    _c_int0
        .ref    words, nwords, _puthex, _putc, _exit
        .bss    w,1
        .bss    left,1
        .bss    ptr,1

        .text
_c_int0:
        LDP     #w
        LACC    #nwords
        SACL    left
        LACC    #words
        SACL    ptr
next:   LDP     #w
        LAR     AR2,ptr
        MAR     *,AR2
        LACC    *+
        SAR     AR2,ptr
        SACL    w
        LACC    w,8
        SACH    w               ; high byte
        LACC    w
        CALL    _puthex
        LDP     #w
        LAR     AR2,ptr
        MAR     *-
        LACC    *
        CALL    _puthex
        LACC    #10
        CALL    _putc
        LDP     #w
        LACC    left
        SUB     #1
        SACL    left
        BCND    next,NEQ
        LACC    #0
        B       _exit
