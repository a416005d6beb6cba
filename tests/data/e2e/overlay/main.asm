* main.asm: copies the table to its run address, sums it, prints the sum
* in hex and stops with it.
        .def    _c_int0
        .ref    tab, tab_ld, _puthex, _putc, _exit
        .bss    total,1

        .text
_c_int0:
        LAR     AR2,#tab
        MAR     *,AR2
        RPT     #3
        BLKP    tab_ld,*+       ; four words, program to data
        LAR     AR2,#tab
        LACC    #0
        RPT     #3
        ADD     *+
        LDP     #total
        SACL    total
        CALL    _puthex
        LACC    #10
        CALL    _putc
        LDP     #total
        LACC    total
        B       _exit
