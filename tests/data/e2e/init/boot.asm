* boot.asm: start-up code. Copies the records of the initialisation table
* (count, destination, count words; a zero count ends it) from program
* memory into data memory, unless the loader has done it (cinit = -1),
* then calls _main and stops with what it returns.
        .def    _c_int0
        .ref    cinit, _main, _exit
        .bss    rcount,1
        .bss    rdest,1
        .bss    rptr,1

        .text
_c_int0:
        LDP     #rcount
        LACC    #cinit
        ADD     #1
        BCND    start,EQ        ; no table to copy
        SUB     #1
nextrec:
        TBLR    rcount          ; count
        ADD     #1
        TBLR    rdest           ; destination
        ADD     #1
        SACL    rptr            ; first data word
        LACC    rcount
        BCND    start,EQ        ; end of the table
        SUB     #1
        SACL    rcount
        LAR     AR3,rcount      ; AR3 counts the words down
        LAR     AR2,rdest
        MAR     *,AR2
copyw:  LACC    rptr
        TBLR    *+,AR3
        ADD     #1
        SACL    rptr
        BANZ    copyw,*-,AR2
        LACC    rptr
        B       nextrec
start:  CALL    _main
        B       _exit
