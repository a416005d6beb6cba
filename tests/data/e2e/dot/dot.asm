* dot.asm: dot product of the coefficients in program memory with the
* samples in data memory, one MAC per tap under RPT.
        .def    _dot
NTAPS   .set    4

        .sect   "coefs"
coefs:  .word   1, 2, 3, 4

        .data
samples:
        .word   5, 6, 7, 8

        .text
* _dot: ACC = sum of coefs[i] * samples[i]
_dot:   LAR     AR4,#samples
        MAR     *,AR4
        LACC    #0
        MPY     #0              ; P = 0 for the first MAC
        RPT     #NTAPS-1
        MAC     coefs,*+
        APAC                    ; the last product
        RET
