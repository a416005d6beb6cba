* datacheck.asm: start-up fixture of the data cases, for versions 45, 4xx
* and 70. Unless the loader did it (cinit = -1), copies the records of the
* initialisation table (count, destination, count words; a zero count ends
* it) from program memory into data memory. Then walks the rows of `table`
* (program memory, four words each: address, count, value, mode) and
* compares `count` data words from the address with the value; mode 0 takes
* the address itself, mode n > 0 the word stored there plus n - 1 (a
* pointer's target). A row with count 0 ends the table.
* All well: "OK" and status 0. A word that differs: its address as four hex
* digits, then status 1.
* The fixture's own variables must share one data page: link it first.
        .def    _c_int0
        .ref    cinit, table
        .bss    rp,1            ; program address of the next table word
        .bss    cnt,1           ; words still to copy
        .bss    dst,1           ; where the next word goes
        .bss    row,4           ; address, count, value, mode
        .bss    word,1          ; hex4: digits still to be written
        .bss    ch,1            ; the character written

        .text
_c_int0:
        SSXM
        ROVM
        SPM     0
        LDPK    rp
        LALK    cinit
        ADDK    1
        BZ      check           ; cinit = -1: nothing to copy
        SUBK    1
record: SACL    rp
        TBLR    cnt
        ADDK    1
        TBLR    dst
        ADDK    1
        SACL    rp
        ZALS    cnt
        BZ      check           ; the zero word ends the table
copy:   LAR     AR2,dst
        LARP    AR2
        ZALS    rp
        TBLR    *
        ADDK    1
        SACL    rp
        ZALS    dst
        ADDK    1
        SACL    dst
        ZALS    cnt
        SUBK    1
        SACL    cnt
        BNZ     copy
        ZALS    rp
        B       record

check:  LALK    table
next:   SACL    rp
        TBLR    row
        ADDK    1
        TBLR    row+1
        ADDK    1
        TBLR    row+2
        ADDK    1
        TBLR    row+3
        ADDK    1
        SACL    rp
        ZALS    row+1
        BZ      pass
        LAR     AR2,row
        LARP    AR2
        ZALS    row+3
        BZ      words
        SUBK    1
        SACL    row+3
        LAR     AR2,*           ; the pointer's target
        LAR     AR0,row+3
        MAR     *0+
words:  ZALS    *+
        XOR     row+2
        BNZ     fail
        ZALS    row+1
        SUBK    1
        SACL    row+1
        BNZ     words
        ZALS    rp
        B       next

pass:   LACK    'O'
        CALL    putc
        LACK    'K'
        CALL    putc
        LACK    10
        CALL    putc
        LACK    0
        B       exit

fail:   SAR     AR2,word
        ZALS    word
        SUBK    1
        CALL    hex4
        LACK    10
        CALL    putc
        LACK    1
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
        LDPK    rp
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
