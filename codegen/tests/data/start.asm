* start.asm: start-up fixture of the code generator's run cases, for
* versions 45, 4xx and 70. Sets the modes explicitly (SXM on, OVM off,
* PM 0), points AR1 at the software stack with ARP = AR1, puts markers in
* AR0, AR6 and AR7 and calls _main (the case's driver, which pushes the
* arguments, calls the compiled function and pops them). Then ACC is
* written as eight hex digits and a newline on port 0, followed by the
* line "REGS" when AR0, AR1, AR6 or AR7 did not come back, and the program
* stops with the low 8 bits of ACC as its status (0FFh after "REGS").
        .def    _c_int0
        .ref    _main
        .bss    val,2           ; ACC after the call: low word, high word
        .bss    word,1          ; digits still to be written
        .bss    ch,1            ; the character written
        .bss    regs,4          ; AR0, AR1, AR6, AR7 after the call
stack   .usect  "swstack",256

MARK0   .set    0A5A0h
MARK6   .set    0A5A6h
MARK7   .set    0A5A7h

        .text
_c_int0:
        SSXM
        ROVM
        SPM     0
        LRLK    AR1,stack
        LARP    AR1
        LRLK    AR0,MARK0
        LRLK    AR6,MARK6
        LRLK    AR7,MARK7
        CALL    _main
        LDPK    val
        SACL    val
        SACH    val+1
        SAR     AR0,regs
        SAR     AR1,regs+1
        SAR     AR6,regs+2
        SAR     AR7,regs+3
        LAC     val+1
        CALL    hex4
        LDPK    val
        LAC     val
        CALL    hex4
        LACK    10
        CALL    putc
        LDPK    val
        ZALS    regs
        XORK    MARK0
        BNZ     bad
        ZALS    regs+1
        XORK    stack
        BNZ     bad
        ZALS    regs+2
        XORK    MARK6
        BNZ     bad
        ZALS    regs+3
        XORK    MARK7
        BNZ     bad
        LDPK    val
        LAC     val
        ANDK    0FFh
        B       exit
bad:    LACK    'R'
        CALL    putc
        LACK    'E'
        CALL    putc
        LACK    'G'
        CALL    putc
        LACK    'S'
        CALL    putc
        LACK    10
        CALL    putc
        LACK    0FFh
        B       exit

* hex4: the low word of ACC as four hex digits.
hex4:   LDPK    word
        SACL    word
        CALL    hexdig
        CALL    hexdig
        CALL    hexdig
hexdig: LDPK    word
        LAC     word,4          ; the next digit moves into the high word
        SACL    word
        SACH    ch
        LAC     ch
        ANDK    0Fh
        SUBK    10
        BGEZ    letter
        ADDK    10+'0'
        B       putc
letter: ADDK    'A'

* putc: the low byte of ACC to port 0.
putc:
        .if     .VRX70
        LDPK    0
        SACL    PA0             ; port 0 is data word 50h here
        .else
        LDPK    ch
        SACL    ch
        OUT     ch,PA0
        .endif
        RET

* exit: stops with the low byte of ACC.
exit:
        .if     .VRX70
        LDPK    0
        SACL    PA1
        .else
        LDPK    ch
        SACL    ch
        OUT     ch,PA1
        .endif
        B       $
