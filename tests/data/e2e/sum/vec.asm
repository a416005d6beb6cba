* vec.asm: the table and the routine that sums it.
        .def    _vsum, table
        .bss    vcount,1

        .data
table:  .word   3, 5, 7, 11, 13, 17, 19, 23

        .sect   "vecsec"
* _vsum: ACC = sum of the ACC words from AR2 on.
_vsum:  SUB     #1
        LDP     #vcount
        SACL    vcount
        LAR     AR3,vcount      ; AR3 counts down to 0
        LACC    #0
        MAR     *,AR2
sumlp:  ADD     *+,AR3
        BANZ    sumlp,*-,AR2
        RET
