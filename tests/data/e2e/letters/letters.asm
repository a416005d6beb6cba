* letters.asm: prints the first ten letters with a block repeat, then a
* newline through a delayed call, and stops with the number of letters.
        .mmregs
        .def    _c_int0
        .ref    newline

        .text
_c_int0:
        LACC    #9
        SAMM    BRCR            ; the block runs BRCR+1 = 10 times
        LACC    #'a'
        RPTB    blkend-1
        SAMM    PA0             ; port 0: the letter
        ADD     #1
blkend: SUB     #'a'            ; letters printed
        SACB
        CALLD   newline
        LACC    #10             ; both delay slots: runs before the call
        LACB
        SAMM    PA1             ; port 1: stop
