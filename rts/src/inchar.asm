* inchar.asm: _inchar() reads one byte from port 0, the host's standard
* input, and returns it (0-255), or -1 (EOF) at the end of the input, where
* the host gives the word 0FFFFh.
*
* Called from C: ARP = AR1, no arguments; TOP (AR1) is free.
* Returns with ARP = AR1; only ACC and TOP change.

        .def    __inchar
        .text
__inchar:
        IN      *, 0                    ; port 0: one byte from the host
        LACK    0
        ADDS    *                       ; ACC = the word, zero-extended
        SUBK    255
        BGZ     inend                   ; above 255: the end of the input
        ADDK    255
        RET
inend:  LACK    0
        SUBK    1                       ; ACC = -1
        RET
