* float.asm: IEEE single precision in software.
*
* A float is two words, the low word at the lower address; the high word
* holds the sign (bit 15), the biased exponent (bits 14-7) and the top 7
* bits of the fraction.  Results are rounded to nearest, ties to even.
* Denormals are flushed: an operand with a zero exponent counts as a zero
* of its sign (in compares too, so a denormal equals 0.0), and a result too
* small for a normal float becomes a zero of its sign.  A result that is
* not a number is the quiet NaN 7FC00000h; a result too large is an
* infinity.  Every routine returns with ARP = AR1 and leaves AR0, AR2-AR7
* and DP as they were; ACC and the status bits other than those in ST0
* are not kept.  PM must be 0 (as _c_int0 leaves it).
*
* Binary operations: the right operand pushed first, then the left one:
* right at AR1-4 (low), AR1-3 (high), left at AR1-2 (low), AR1-1 (high).
*   F$$ADD, F$$SUB, F$$MUL, F$$DIV   left op right; the result replaces the
*       right operand (the lower two words), two words popped.
*   F$$EQ, F$$NE, F$$LT, F$$LE, F$$GT, F$$GE   left rel right; four words
*       popped; ACC = 1 when it holds, else 0.  A NaN is unordered: only
*       F$$NE holds.
*   F$$COMPARE   four words popped; ACC = -1 (left < right), 0 (equal),
*       1 (left > right) or 2 (unordered: a NaN).
* One operand at AR1-2 (low), AR1-1 (high):
*   F$$NEG    flips the sign in place; nothing popped.
*   F$$ZERO   two words popped; ACC = 0 for a zero (or denormal), else 1.
*   F$$INCR, F$$DECR   the operand stays; ACC = operand + 1.0 (- 1.0),
*       high word in ACCH, low word in ACCL.
*   F$$FTOI, F$$FTOU, F$$FTOL   two words popped; ACC = the value truncated
*       toward zero, modulo 2^32 (FTOL), its low 16 bits sign-extended
*       (FTOI) or zero-extended (FTOU); a NaN or an infinity gives 0.
* From ACC (F$$ITOF: the low half, signed; F$$UTOF: the low half,
* unsigned; F$$LTOF: signed 32 bits; F$$ULTOF: unsigned 32 bits): the
* float is pushed (low word at AR1, high at AR1+1; AR1 two higher).

        .copy   "rts.inc"
        .def    F$$ADD, F$$SUB, F$$MUL, F$$DIV
        .def    F$$EQ, F$$NE, F$$LT, F$$LE, F$$GT, F$$GE, F$$COMPARE
        .def    F$$NEG, F$$ZERO, F$$INCR, F$$DECR
        .def    F$$ITOF, F$$UTOF, F$$LTOF, F$$ULTOF
        .def    F$$FTOI, F$$FTOU, F$$FTOL
        .text

*----------------------------------------------------------------------
* Frames.  fent2 (two operands): ST0 saved at E (the entry AR1), AR2 at
* E+1, AR1 = E+2; the operands copied into FAH/FAL (left), FBH/FBL.
* fent1 (one operand or none): ST0 at E+2, AR2 at E+3, AR1 = E+4.
* Both select the scratch page and clear SXM; ACC is kept.
fent2:  SST0    *+
        SAR     AR2, *+
        LDPK    RT$$WK
        RSXM
        SACH    FT0
        SACL    FT1
        SBRK    3                       ; -> left high
        LAC     *-
        SACL    FAH
        LAC     *-
        SACL    FAL
        LAC     *-
        SACL    FBH
        LAC     *
        SACL    FBL
        ADRK    6
        ZALH    FT0
        ADDS    FT1
        RET

fent1:  MAR     *+
        MAR     *+
        SST0    *+
        SAR     AR2, *+
        LDPK    RT$$WK
        RSXM
        RET

* fget1: the operand at E-2, E-1 into FAH/FAL (after fent1).
fget1:  SBRK    5                       ; -> E-1
        LAC     *-
        SACL    FAH
        LAC     *
        SACL    FAL
        ADRK    6
        RET

* Exits.  fret2: the packed result FRH/FRL into the right operand's
* words, two popped.  fretc: ACC kept, four popped.  fret1p: ACC kept,
* two popped (after fent1); fret1k: ACC kept, nothing popped; fretp:
* FRH/FRL pushed.
fret2:  LARP    AR1
        SBRK    6                       ; -> E-4
        LAC     FRL
        SACL    *+
        LAC     FRH
        SACL    *
        ADRK    4                       ; -> E+1
        LAR     AR2, *-
        LST0    *                       ; DP, ARP = AR1
        SBRK    2
        RET

fretc:  LARP    AR1
        MAR     *-                      ; -> E+1
        LAR     AR2, *-
        LST0    *
        SBRK    4
        RET

fret1p: LARP    AR1
        MAR     *-                      ; -> E+3
        LAR     AR2, *-
        LST0    *                       ; AR1 = E+2
        SBRK    4
        RET

fret1k: LARP    AR1
        MAR     *-
        LAR     AR2, *-
        LST0    *
        SBRK    2
        RET

fretp:  LARP    AR1
        SBRK    4                       ; -> E
        LAC     FRL
        SACL    *+
        LAC     FRH
        SACL    *+
        MAR     *+                      ; -> E+3
        LAR     AR2, *-
        LST0    *                       ; AR1 = E+2
        RET

*----------------------------------------------------------------------
* Unpacking: FEA = biased exponent, FMAH:FMAL = fraction (23 bits).
unpka:  ZALS    FAH
        RPTK    6
        SFR
        ANDK    0FFh
        SACL    FEA
        ZALS    FAH
        ANDK    07Fh
        SACL    FMAH
        LAC     FAL
        SACL    FMAL
        RET

unpkb:  ZALS    FBH
        RPTK    6
        SFR
        ANDK    0FFh
        SACL    FEB
        ZALS    FBH
        ANDK    07Fh
        SACL    FMBH
        LAC     FBL
        SACL    FMBL
        RET

* Results of the special cases.
rnan:   LALK    07FC0h
        SACL    FRH
        ZAC
        SACL    FRL
        RET
rinf:   LAC     FRS
        ORK     07F80h
        SACL    FRH
        ZAC
        SACL    FRL
        RET
rzero:  LAC     FRS
        SACL    FRH
        ZAC
        SACL    FRL
        RET
reta:   LAC     FAH
        SACL    FRH
        LAC     FAL
        SACL    FRL
        RET
retb:   LAC     FBH
        SACL    FRH
        LAC     FBL
        SACL    FRL
        RET

* fpack: FRS, FRE, FRMH:FRML (hidden bit at 30, bits 6-0 below the last
* place) rounded to nearest even and packed into FRH:FRL.
fpack:  ZALS    FRML
        ANDK    07Fh
        SUBK    040h
        BLZ     fpexp                   ; below half: down
        BGZ     fpup                    ; above half: up
        BIT     FRML, 8                 ; a tie: up when the last place is 1
        BBZ     fpexp
fpup:   ZALH    FRMH
        ADDS    FRML
        ADDK    080h
        BGEZ    fpst
        SFR                             ; carried into bit 31
        SACH    FRMH
        SACL    FRML
        LAC     FRE
        ADDK    1
        SACL    FRE
        B       fpexp
fpst:   SACH    FRMH
        SACL    FRML
fpexp:  SSXM
        LAC     FRE
        RSXM
        BLEZ    rzero                   ; too small: flushed
        SUBK    0FFh
        BGEZ    rinf
        ZALH    FRMH
        ADDS    FRML
        RPTK    6
        SFR
        SACL    FRL
        SACH    FT0
        ZALS    FT0
        ANDK    07Fh
        SACL    FT0
        LAC     FRE, 7
        OR      FT0
        OR      FRS
        SACL    FRH
        RET

* fnorm: ACC (not 0, bit 31 clear) shifted left until bit 30 is set,
* FRE lowered by one per shift; stored into FRMH:FRML.  Uses AR2.
fnorm:  LAR     AR2, FRE
        LARP    AR2
fnlp:   SFL
        BLZ     fndone
        MAR     *-
        B       fnlp
fndone: SFR
        SACH    FRMH
        SACL    FRML
        SAR     AR2, FRE
        LARP    AR1
        RET

* fsfr1: ACC shifted right one place, the bit out kept in bit 0
* (sticky); stored into FRMH:FRML.
fsfr1:  SACH    FRMH
        SACL    FRML
        ZALS    FRML
        ANDK    1
        SACL    FT0
        ZALH    FRMH
        ADDS    FRML
        SFR
        OR      FT0
        SACH    FRMH
        SACL    FRML
        RET

*----------------------------------------------------------------------
* faddc: FRH:FRL = A + B.
faddc:  CALL    unpka
        CALL    unpkb
        LAC     FEA
        SUBK    0FFh
        BZ      faspec
        LAC     FEB
        SUBK    0FFh
        BZ      fbspec
        LAC     FEA
        BNZ     fanz
        LAC     FEB
        BNZ     retb                    ; 0 + b
        LAC     FAH                     ; 0 + 0: -0 only when both are
        AND     FBH
        ANDK    08000h
        SACL    FRS
        B       rzero
fanz:   LAC     FEB
        BZ      reta                    ; a + 0
* both finite and not zero: |A| >= |B| after a swap
        ZALS    FAH
        ANDK    07FFFh
        SACL    FT0
        ZALS    FBH
        ANDK    07FFFh
        SACL    FT1
        ZALH    FT0
        ADDS    FAL
        SUBS    FBL
        SUBH    FT1
        BGEZ    fanosw
        LAC     FAH
        SACL    FT0
        LAC     FBH
        SACL    FAH
        LAC     FT0
        SACL    FBH
        LAC     FAL
        SACL    FT0
        LAC     FBL
        SACL    FAL
        LAC     FT0
        SACL    FBL
        CALL    unpka
        CALL    unpkb
fanosw: ZALS    FAH
        ANDK    08000h
        SACL    FRS
        LAC     FEA
        SACL    FRE
* mantissas with the hidden bit at 30
        ZALS    FMAH
        ORK     080h
        SACL    FMAH
        ZALH    FMAH
        ADDS    FMAL
        RPTK    6
        SFL
        SACH    FMAH
        SACL    FMAL
        ZALS    FMBH
        ORK     080h
        SACL    FMBH
        ZALH    FMBH
        ADDS    FMBL
        RPTK    6
        SFL
        SACH    FMBH
        SACL    FMBL
* align B: shift right by d = EA - EB, the bits out kept as a sticky bit
        LAC     FEA
        SUB     FEB
        BZ      faal
        SUBK    32
        BLZ     fash
        ZAC                             ; d >= 32: only the sticky bit
        SACL    FMBH
        LACK    1
        SACL    FMBL
        B       faal
fash:   ADDK    31
        SACL    FCNT                    ; d - 1
        ZALH    FMBH
        ADDS    FMBL
        RPT     FCNT
        SFR
        SACH    FT0
        SACL    FT1
        RPT     FCNT
        SFL
        SUBS    FMBL
        SUBH    FMBH
        BZ      faex
        ZALS    FT1
        ORK     1
        SACL    FT1
faex:   LAC     FT0
        SACL    FMBH
        LAC     FT1
        SACL    FMBL
faal:   LAC     FAH
        XOR     FBH
        ANDK    08000h
        BNZ     fasub
        ZALH    FMAH                    ; same signs: add
        ADDS    FMAL
        ADDS    FMBL
        ADDH    FMBH
        BGEZ    fasum
        CALL    fsfr1
        LAC     FRE
        ADDK    1
        SACL    FRE
        B       fpack
fasum:  SACH    FRMH
        SACL    FRML
        B       fpack
fasub:  ZALH    FMAH                    ; signs differ: subtract
        ADDS    FMAL
        SUBS    FMBL
        SUBH    FMBH
        BNZ     fasnz
        SACL    FRS                     ; x - x = +0
        B       rzero
fasnz:  CALL    fnorm
        B       fpack

faspec: LAC     FMAH                    ; A is an infinity or a NaN
        OR      FMAL
        BNZ     rnan
        LAC     FEB
        SUBK    0FFh
        BNZ     reta
        LAC     FMBH
        OR      FMBL
        BNZ     rnan
        LAC     FAH
        XOR     FBH
        ANDK    08000h
        BNZ     rnan                    ; inf - inf
        B       reta
fbspec: LAC     FMBH                    ; B is an infinity or a NaN
        OR      FMBL
        BNZ     rnan
        B       retb

F$$ADD: CALL    fent2
        CALL    faddc
        B       fret2

F$$SUB: CALL    fent2
        LAC     FBH
        XORK    08000h
        SACL    FBH
        CALL    faddc
        B       fret2

F$$INCR:
        CALL    fent1
        CALL    fget1
        LALK    03F80h
        B       fincom
F$$DECR:
        CALL    fent1
        CALL    fget1
        LALK    0BF80h
fincom: SACL    FBH
        ZAC
        SACL    FBL
        CALL    faddc
        ZALH    FRH
        ADDS    FRL
        B       fret1k

*----------------------------------------------------------------------
* fsign: FRS = the sign of A XOR the sign of B.
fsign:  LAC     FAH
        XOR     FBH
        ANDK    08000h
        SACL    FRS
        RET

* fhid: the hidden bit into both fractions (24-bit mantissas).
fhid:   LAC     FMAH
        ORK     080h
        SACL    FMAH
        LAC     FMBH
        ORK     080h
        SACL    FMBH
        RET

F$$MUL: CALL    fent2
        CALL    unpka
        CALL    unpkb
        CALL    fsign
        LAC     FEA
        SUBK    0FFh
        BZ      fmaspc
        LAC     FEB
        SUBK    0FFh
        BZ      fmbspc
        LAC     FEA
        BZ      fmz
        LAC     FEB
        BZ      fmz
        CALL    fhid
        LT      FMAL                    ; low * low
        MPYU    FMBL
        PAC
        SACH    FT0                     ; upper half
        SACL    FT1                     ; lower half: only sticky
        LT      FMAH                    ; cross terms
        MPYU    FMBL
        PAC
        LT      FMAL
        MPYU    FMBH
        APAC
        ADDS    FT0
        SACH    FRMH
        SACL    FRML
        LT      FMAH                    ; high * high
        MPYU    FMBH
        PAC
        SACL    FT0
        ZALH    FT0
        ADDS    FRML
        ADDH    FRMH                    ; the top 32 of the 48 bits
        SACH    FRMH
        SACL    FRML
        LAC     FT1
        BZ      fmnst
        ZALS    FRML
        ORK     1
        SACL    FRML
fmnst:  LAC     FEA
        ADD     FEB
        SUBK    07Fh
        SACL    FRE
        ZALH    FRMH
        ADDS    FRML
        BGEZ    fmpk
        CALL    fsfr1
        LAC     FRE
        ADDK    1
        SACL    FRE
fmpk:   CALL    fpack
        B       fret2
fmz:    CALL    rzero
        B       fret2
fmaspc: LAC     FMAH                    ; A inf or NaN
        OR      FMAL
        BNZ     fmnan
        LAC     FEB
        SUBK    0FFh
        BZ      fmbspc
        LAC     FEB
        BZ      fmnan                   ; inf * 0
        B       fminf
fmbspc: LAC     FMBH                    ; B inf or NaN
        OR      FMBL
        BNZ     fmnan
        LAC     FEA
        BZ      fmnan                   ; 0 * inf
fminf:  CALL    rinf
        B       fret2
fmnan:  CALL    rnan
        B       fret2

*----------------------------------------------------------------------
F$$DIV: CALL    fent2
        CALL    unpka
        CALL    unpkb
        CALL    fsign
        LAC     FEA
        SUBK    0FFh
        BZ      fdaspc
        LAC     FEB
        SUBK    0FFh
        BZ      fdbspc
        LAC     FEB
        BZ      fdbz
        LAC     FEA
        BZ      fmz                     ; 0 / b
        CALL    fhid
        LAC     FEA
        SUB     FEB
        ADDK    07Fh
        SACL    FRE
        ZALH    FMAH                    ; A < B: A doubled, exponent - 1
        ADDS    FMAL
        SUBS    FMBL
        SUBH    FMBH
        BGEZ    fdge
        ZALH    FMAH
        ADDS    FMAL
        SFL
        SACH    FMAH
        SACL    FMAL
        LAC     FRE
        SUBK    1
        SACL    FRE
fdge:   ZAC                             ; 31 quotient bits
        SACL    FRMH
        SACL    FRML
        LARK    AR2, 30
        LARP    AR2
fdlp:   ZALH    FRMH
        ADDS    FRML
        SFL
        SACH    FRMH
        SACL    FRML
        ZALH    FMAH
        ADDS    FMAL
        SUBS    FMBL
        SUBH    FMBH
        BLZ     fdno
        SACH    FMAH
        SACL    FMAL
        ZALS    FRML
        ORK     1
        SACL    FRML
fdno:   ZALH    FMAH
        ADDS    FMAL
        SFL
        SACH    FMAH
        SACL    FMAL
        BANZ    fdlp, *-
        LARP    AR1
        ZALH    FMAH                    ; a remainder: sticky
        ADDS    FMAL
        BZ      fdpk
        ZALS    FRML
        ORK     1
        SACL    FRML
fdpk:   CALL    fpack
        B       fret2
fdaspc: LAC     FMAH                    ; A inf or NaN
        OR      FMAL
        BNZ     fmnan
        LAC     FEB
        SUBK    0FFh
        BZ      fmnan                   ; inf / inf, inf / NaN
        B       fminf
fdbspc: LAC     FMBH                    ; B inf or NaN
        OR      FMBL
        BNZ     fmnan
        B       fmz                     ; a / inf
fdbz:   LAC     FEA                     ; a / 0
        BZ      fmnan
        B       fminf

*----------------------------------------------------------------------
* Compares.  fcmpc: ACC = -1, 0, 1 or 2 (unordered) for A against B.
fcmpc:  CALL    unpka
        CALL    unpkb
        LAC     FEA
        SUBK    0FFh
        BNZ     fcnan1
        LAC     FMAH
        OR      FMAL
        BNZ     fcun
fcnan1: LAC     FEB
        SUBK    0FFh
        BNZ     fckey
        LAC     FMBH
        OR      FMBL
        BNZ     fcun
* keys: the magnitude, negated for a negative sign; zero for +-0 and
* denormals; compared as signed 32-bit numbers.
fckey:  ZAC
        SACL    FKAH
        SACL    FKAL
        SACL    FKBH
        SACL    FKBL
        LAC     FEA
        BZ      fckb
        ZALS    FAH
        ANDK    07FFFh
        SACL    FT0
        ZALH    FT0
        ADDS    FAL
        BIT     FAH, 0
        BBZ     fcka
        NEG
fcka:   SACH    FKAH
        SACL    FKAL
fckb:   LAC     FEB
        BZ      fccmp
        ZALS    FBH
        ANDK    07FFFh
        SACL    FT0
        ZALH    FT0
        ADDS    FBL
        BIT     FBH, 0
        BBZ     fckb2
        NEG
fckb2:  SACH    FKBH
        SACL    FKBL
fccmp:  SSXM
        LAC     FKAH
        SUB     FKBH
        RSXM
        BLZ     fclt
        BGZ     fcgt
        ZALS    FKAL
        SUBS    FKBL
        BLZ     fclt
        BGZ     fcgt
        ZAC
        RET
fclt:   ZAC
        SUBK    1
        RET
fcgt:   LACK    1
        RET
fcun:   LACK    2
        RET

F$$COMPARE:
        CALL    fent2
        CALL    fcmpc
        B       fretc
F$$EQ:  CALL    fent2
        CALL    fcmpc
        BZ      fctrue
        B       fcfals
F$$NE:  CALL    fent2
        CALL    fcmpc
        BZ      fcfals
        B       fctrue
F$$LT:  CALL    fent2
        CALL    fcmpc
        BLZ     fctrue
        B       fcfals
F$$LE:  CALL    fent2
        CALL    fcmpc
        BLEZ    fctrue
        B       fcfals
F$$GT:  CALL    fent2
        CALL    fcmpc
        SUBK    1
        BZ      fctrue
        B       fcfals
F$$GE:  CALL    fent2
        CALL    fcmpc
        BLZ     fcfals
        SUBK    2
        BZ      fcfals
fctrue: LACK    1
        B       fretc
fcfals: ZAC
        B       fretc

*----------------------------------------------------------------------
F$$NEG: MAR     *-                      ; the high word
        LAC     *
        XORK    08000h
        SACL    *+
        RET

F$$ZERO:
        MAR     *-
        ZALS    *
        ANDK    07F80h
        SBRK    1
        BZ      fzret
        LACK    1
fzret:  RET

*----------------------------------------------------------------------
* Integers to float: the magnitude into FRMH:FRML with the sign in FRS,
* normalised and packed.
F$$ITOF:
        CALL    fent1
        SACL    FT0
        SSXM
        LAC     FT0                     ; the low half, sign-extended
        RSXM
        B       fitof
F$$LTOF:
        CALL    fent1
fitof:  SACH    FRMH
        SACL    FRML
        ZAC
        SACL    FRS
        ZALH    FRMH
        ADDS    FRML
        BGEZ    fcvt
        NEG                             ; -2^31 stays 2^31 unsigned
        SACH    FRMH
        SACL    FRML
        LALK    08000h
        SACL    FRS
        B       fcvt
F$$UTOF:
        CALL    fent1
        ANDK    0FFFFh
        B       futof
F$$ULTOF:
        CALL    fent1
futof:  SACH    FRMH
        SACL    FRML
        ZAC
        SACL    FRS
fcvt:   LACK    157                     ; 2^30 has the exponent 30 + 127
        SACL    FRE
        ZALH    FRMH
        ADDS    FRML
        BZ      fcvz
        BGEZ    fcvn
        CALL    fsfr1                   ; 2^31 or more
        LACK    158
        SACL    FRE
        B       fcvp
fcvn:   CALL    fnorm
fcvp:   CALL    fpack
        B       fretp
fcvz:   CALL    rzero
        B       fretp

*----------------------------------------------------------------------
* Float to integers.  fftol: ACC = A truncated toward zero, modulo 2^32.
fftol:  CALL    unpka
        LAC     FEA
        SUBK    0FFh
        BZ      ftz                     ; NaN, infinity
        LAC     FEA
        SUBK    07Fh
        BLZ     ftz                     ; |A| < 1
        LAC     FMAH
        ORK     080h
        SACL    FMAH
        LAC     FEA                     ; A = M * 2^(EA - 150)
        SUBK    150
        BZ      ftnos
        BGZ     ftl
        NEG
        SUBK    1
        SACL    FCNT
        ZALH    FMAH
        ADDS    FMAL
        RPT     FCNT
        SFR
        B       ftsg
ftl:    SUBK    32
        BGEZ    ftz                     ; a multiple of 2^32
        ADDK    31
        SACL    FCNT
        ZALH    FMAH
        ADDS    FMAL
        RPT     FCNT
        SFL
        B       ftsg
ftnos:  ZALH    FMAH
        ADDS    FMAL
ftsg:   BIT     FAH, 0
        BBZ     ftret
        NEG
ftret:  RET
ftz:    ZAC
        RET

F$$FTOL:
        CALL    fent1
        CALL    fget1
        CALL    fftol
        B       fret1p
F$$FTOI:
        CALL    fent1
        CALL    fget1
        CALL    fftol
        SACL    FT0
        SSXM
        LAC     FT0
        B       fret1p
F$$FTOU:
        CALL    fent1
        CALL    fget1
        CALL    fftol
        ANDK    0FFFFh
        B       fret1p
