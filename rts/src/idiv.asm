* idiv.asm: 16-bit division and remainder.
*
* Entry: ARP = AR1, the divisor pushed (at AR1-1), the dividend in the low
* half of ACC.  Exit: the divisor popped (AR1 one lower), the result in ACC
* (sign-extended for I$$DIV and I$$MOD, zero-extended for I$$UDIV and
* I$$UMOD), ARP = AR1; AR0, AR2-AR7 and DP untouched.  The quotient is
* truncated toward zero and the remainder has the sign of the dividend.
* -32768 / -1 gives -32768 (remainder 0).  Division by zero gives the
* quotient 0 and the remainder the dividend, so that a/b*b + a%b == a.
* Words used: the divisor's, TOP and the two above it.

        .def    I$$DIV, I$$MOD, I$$UDIV, I$$UMOD
        .text

* udivc: N (at AR1) divided by D (at AR1-1), both unsigned 16-bit.
* ACC high = remainder, ACC low = quotient; D = 0 gives N << 16.
* AR1 unchanged.
udivc:  RSXM
        MAR     *-                      ; -> D
        ZALS    *+                      ; D, -> N
        BZ      udz
        ZALS    *-                      ; N, -> D
        RPTK    15
        SUBC    *
        MAR     *+                      ; -> N
        RET
udz:    ZALH    *
        RET

* sabs: N at AR1, D at AR1-1 become their magnitudes; AR1+1 gets N and
* AR1+2 gets N XOR D (the quotient's sign in bit 15).  AR1 unchanged.
sabs:   SSXM
        LAC     *+                      ; N, -> +1
        SACL    *+                      ; +1 = N, -> +2
        SBRK    3                       ; -> D
        XOR     *
        ADRK    3                       ; -> +2
        SACL    *                       ; +2 = N ^ D
        SBRK    3                       ; -> D
        LAC     *
        ABS
        SACL    *+                      ; D = |D|, -> N
        LAC     *
        ABS
        SACL    *                       ; N = |N|
        RET

I$$UDIV:
        SACL    *
        CALL    udivc
        ANDK    0FFFFh                  ; quotient
        MAR     *-                      ; pop the divisor
        RET

I$$UMOD:
        SACL    *
        CALL    udivc
        SACH    *
        ZALS    *                       ; remainder
        MAR     *-
        RET

I$$DIV:
        SACL    *
        CALL    sabs
        CALL    udivc
        ANDK    0FFFFh
        ADRK    2                       ; -> N ^ D
        BIT     *, 0
        SBRK    3                       ; pop the divisor
        BBZ     sext
        NEG
        B       sext

I$$MOD:
        SACL    *
        CALL    sabs
        CALL    udivc
        SACH    *
        ZALS    *                       ; |remainder|
        MAR     *+                      ; -> N
        BIT     *, 0
        SBRK    2                       ; pop the divisor
        BBZ     sext
        NEG
sext:   SSXM                            ; sign-extend the 16-bit result
        SACL    *
        LAC     *
        RET
