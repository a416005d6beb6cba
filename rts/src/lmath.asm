* lmath.asm: 32-bit multiply, division, remainder and shifts.
*
* All take the left operand in ACC, return the result in ACC, pop two
* words, return with ARP = AR1 and leave AR0, AR2-AR7 and DP as they were.
*
* L$$MPY  the right operand pushed low, high, low and AR1 stepped back one
*         word: low at AR1-2, high at AR1-1, low again at AR1 (TOP).
*         Result: the low 32 bits of the product.
* L$$DIVS, L$$DIVU, L$$MODS, L$$MODU  the divisor pushed low word first
*         (low at AR1-2, high at AR1-1).  Quotients truncate toward zero,
*         remainders have the sign of the dividend; -2147483648 / -1 gives
*         -2147483648 (remainder 0); division by zero gives the quotient 0
*         and the remainder the dividend.
* L$$SL   the value pushed low word first, then the count, then AR1 stepped
*         back: value at AR1-2 (low) and AR1-1 (high), count at AR1 (TOP).
* L$$SRS, L$$SRU  the value pushed high word first (high at AR1-2, low at
*         AR1-1), the count in the low half of ACC.
* A count is taken as an unsigned 16-bit number; counts of 32 or more
* shift every bit out: 0, or for L$$SRS the sign in every bit.

        .copy   "rts.inc"
        .def    L$$MPY, L$$DIVS, L$$DIVU, L$$MODS, L$$MODU
        .def    L$$SL, L$$SRS, L$$SRU
        .text

* L$$MPY: words W0 = low, W1 = high, W2 = low (AR1 at W2 on entry);
* W3, W4 take the left operand.  Needs PM = 0.
L$$MPY:
        MAR     *+                      ; -> W3
        SACL    *+                      ; W3 = left low, -> W4
        SACH    *                       ; W4 = left high
        LT      *                       ; T = left high
        SBRK    2                       ; -> W2
        MPY     *-                      ; left high * right low, -> W1
        PAC
        ADRK    2                       ; -> W3
        LT      *                       ; T = left low
        SBRK    2                       ; -> W1
        MPY     *                       ; left low * right high
        APAC                            ; cross terms (low 16 bits count)
        SACL    *-                      ; W1 = cross, -> W0
        MPYU    *+                      ; left low * right low, -> W1
        PAC
        ADDH    *-                      ; + cross << 16, -> W0 (2 popped)
        RET

* lent: saves ST0 at AR1 (DP and ARP come back with it), selects the
* scratch block, takes the dividend from ACC and the divisor from AR1-2,
* AR1-1.  AR1 ends one above the saved word.
lent:   SST0    *+
        LDPK    RT$$WK
        RSXM
        SACH    NH
        SACL    NL
        SBRK    2                       ; -> divisor high
        LAC     *-
        SACL    DH
        LAC     *
        SACL    DL
        ADRK    3
        RET

* lexit: ACC = result; restores ST0 and pops the divisor.
lexit:  MAR     *, AR1
        MAR     *-                      ; -> saved ST0
        LST0    *-                      ; DP, ARP = AR1
        MAR     *-
        RET

* lsabs: signs into SG and NS, N and D become their magnitudes.
lsabs:  ZALS    NH
        SACL    NS
        XOR     DH
        SACL    SG
        ZALH    NH
        ADDS    NL
        ABS
        SACH    NH
        SACL    NL
        ZALH    DH
        ADDS    DL
        ABS
        SACH    DH
        SACL    DL
        RET

* ludiv: unsigned N / D: quotient into NH:NL, remainder into RH:RL.
ludiv:  ZAC
        SACL    RH
        SACL    RL
        ZALH    DH
        ADDS    DL
        BZ      ldz
        BLZ     lbig
        LACK    31
        SACL    CNT
lloop:  ZALH    NH                      ; N <<= 1, C = the bit out
        ADDS    NL
        SFL
        SACH    NH
        SACL    NL
        ZALS    RL                      ; R = 2R + C
        ADDC    RL
        ADDH    RH
        ADDH    RH
        SUBS    DL                      ; R - D, C = no borrow
        SUBH    DH
        BNC     lrest
        SACH    RH
        SACL    RL
        ZALS    NL
        ORK     1
        SACL    NL
        B       lnext
lrest:  ADDS    DL
        ADDH    DH
        SACH    RH
        SACL    RL
lnext:  ZALS    CNT
        SUBK    1
        SACL    CNT
        BGEZ    lloop
        RET
* D >= 2^31: the quotient is 0 or 1
lbig:   ZALH    NH
        ADDS    NL
        SUBS    DL
        SUBH    DH
        BNC     ldz
        SACH    RH
        SACL    RL
        LACK    1
        SACL    NL
        ZAC
        SACL    NH
        RET
* quotient 0, remainder N
ldz:    ZALS    NL
        SACL    RL
        ZALS    NH
        SACL    RH
        ZAC
        SACL    NL
        SACL    NH
        RET

L$$DIVU:
        CALL    lent
        CALL    ludiv
        ZALH    NH
        ADDS    NL
        B       lexit

L$$MODU:
        CALL    lent
        CALL    ludiv
        ZALH    RH
        ADDS    RL
        B       lexit

L$$DIVS:
        CALL    lent
        CALL    lsabs
        CALL    ludiv
        ZALH    NH
        ADDS    NL
        BIT     SG, 0
        BBZ     lexit
        NEG
        B       lexit

L$$MODS:
        CALL    lent
        CALL    lsabs
        CALL    ludiv
        ZALH    RH
        ADDS    RL
        BIT     NS, 0
        BBZ     lexit
        NEG
        B       lexit

* L$$SL: value at AR1-2 (low), AR1-1 (high), count at AR1.
L$$SL:  RSXM
        ZALS    *
        SUBK    32
        BGEZ    slz                     ; all bits out
        ADDK    31
        BLZ     sl0                     ; count 0
        SACL    *                       ; count - 1
        SBRK    1
        ZALH    *-
        ADDS    *
        ADRK    2
        RPT     *
        SFL
        SBRK    2
        RET
sl0:    SBRK    1
        ZALH    *-
        ADDS    *
        RET
slz:    ZAC
        SBRK    2
        RET

* L$$SRS, L$$SRU: value at AR1-2 (high), AR1-1 (low), count in ACC.
L$$SRU: RSXM
        B       srcom
L$$SRS: SSXM
srcom:  ANDK    0FFFFh
        SUBK    32
        BGEZ    srbig
        ADDK    31
        BLZ     sr0
        SACL    *                       ; count - 1 on TOP
        SBRK    2
        ZALH    *+
        ADDS    *+
        RPT     *
        SFR                             ; arithmetic under SXM
        SBRK    2
        RET
sr0:    SBRK    2
        ZALH    *+
        ADDS    *-
        RET
srbig:  SBRK    2
        ZALH    *
        RPTK    15                      ; 32 shifts
        SFR
        RPTK    15
        SFR
        RET
