* boot.asm: the start-up routine _c_int0 and the stack and heap sections.
*
* _c_int0 sets the status bits the compiled code relies on, points AR1 at
* the low end of .stack, copies the .cinit records from program memory into
* data memory, calls _main and then exit with main's result (exit runs the
* atexit functions and sends the low 8 bits of the status to port 1, which
* the simulator takes as the exit status).
*
* .cinit table (program memory, at the linker symbol cinit; -1 when there
* is no table, as with -cr, where the loader copies the records itself):
* records of a count word n, a destination word and n data words, ended by
* a zero count word.

        .def    _c_int0
        .ref    _main, _exit, cinit

STACK   .usect  ".stack", 0             ; the linker sizes it (-stack)
HEAP    .usect  ".sysmem", 0            ; the linker sizes it (-heap)

        .text
_c_int0:
        DINT                            ; INTM = 1
        ROVM                            ; OVM = 0: sums wrap
        SPM     0                       ; PM = 0: products unshifted
        CNFD                            ; CNF = 0
        RSXM                            ; SXM = 0 while the table is read
        LDPK    0
        LRLK    AR1, STACK
        LARP    AR1                     ; ARP = AR1

        LALK    cinit                   ; ACC = table address
        XORK    0FFFFh
        BZ      cidone                  ; cinit = -1: nothing to copy
        XORK    0FFFFh
cirec:  TBLR    *+                      ; S0 = count n
        ADDK    1
        TBLR    *-                      ; S1 = destination
        ADDK    1                       ; ACC -> first data word
        LAR     AR3, *+                 ; AR3 = n
        LAR     AR2, *-                 ; AR2 = destination
        MAR     *, AR3
        BANZ    cicopy, *-, AR2         ; n = 0 ends the table
        B       cidone
cicopy: TBLR    *+, AR3                 ; *AR2++ = program word
        ADDK    1
        BANZ    cicopy, *-, AR2
        MAR     *, AR1
        B       cirec

cidone: MAR     *, AR1
        SSXM                            ; SXM = 1 when main starts
        ZAC
        LARK    AR0, 0
        LARK    AR2, 0
        CALL    _main
        SACL    *+                      ; main's value: exit's argument
        SSXM
        CALL    _exit                   ; does not return
