* main.asm: prints addresses and sizes that the command file defines.
        .def    _c_int0
        .ref    _puthex, _putc, _exit
        .ref    code_end, limit, buf_end, __STACK_SIZE
        .bss    w,1
        .bss    wh,1
        .bss    buf,16
        .def    buf
stack   .usect  ".stack",0      ; sized by the linker

        .text
_c_int0:
        LACC    #code_end
        CALL    put4
        LACC    #limit
        CALL    put4
        LACC    #buf_end
        CALL    put4
        LACC    #__STACK_SIZE
        CALL    put4
        LACC    #stack
        CALL    put4
        LACC    #0
        B       _exit

* put4: ACC as four hex digits and a newline
put4:   LDP     #w
        SACL    w
        LACC    w,8
        SACH    wh              ; high byte
        LACC    wh
        CALL    _puthex
        LDP     #w
        LACC    w
        CALL    _puthex
        LACC    #10
        B       _putc
