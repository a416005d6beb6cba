* isr.asm: interrupt context save and restore.
*
* An interrupt function starts with CALL I$$SAVE and ends with
* B I$$REST,AR1 with AR1 back where I$$SAVE left it.
*
* I$$SAVE stores ST0 and ST1 in the data words 60h and 61h (page 0, the
* scratch words of the status save, whatever DP holds), then, with
* ARP = AR1, leaves GAP words above the interrupted AR1 untouched (TOP and
* the scratch words that the run-time routines keep above the stack
* pointer) and pushes: ST0, ST1, ACC (low, high), T, P (low, high), on
* version 70 INDX, ARCR, BRCR, TREG1, TREG2 and ACCB (low, high), then
* AR0, AR2-AR7 and the routines' scratch block RT$$WK.  It returns with
* ARP = AR1, AR1 at the first free word, OVM = 0, PM = 0 and SXM = 1.
* I$$REST pops all of it in the reverse order, AR1 gets its interrupted
* value back, and it returns from the interrupt (EINT, RET).

        .def    I$$SAVE, I$$REST
        .ref    RT$$WK

GAP     .set    8                       ; words kept above AR1
WKLEN   .set    24                      ; length of RT$$WK
SAVST0  .set    060h
SAVST1  .set    061h

        .text
I$$SAVE:
        SST0    SAVST0                  ; page 0 whatever DP is
        SST1    SAVST1
        MAR     *, AR1
        ADRK    GAP
        BLKD    SAVST0, *+
        BLKD    SAVST1, *+
        SPM     0
        SACL    *+                      ; ACC
        SACH    *+
        .if     .VRX70
        BLKD    018h, *+                ; INDX
        BLKD    019h, *+                ; ARCR
        BLKD    009h, *+                ; BRCR
        BLKD    00Dh, *+                ; TREG1
        BLKD    00Eh, *+                ; TREG2
        LACB
        SACL    *+                      ; ACCB
        SACH    *+
        .endif
        MAR     *+                      ; T's word
        SPL     *+                      ; P
        SPH     *+
        MPYK    1                       ; P = T
        SBRK    3
        SPL     *                       ; T
        ADRK    3
        SAR     AR0, *+
        SAR     AR2, *+
        SAR     AR3, *+
        SAR     AR4, *+
        SAR     AR5, *+
        SAR     AR6, *+
        SAR     AR7, *+
        RPTK    WKLEN-1
        BLKD    RT$$WK, *+
        ROVM
        SSXM
        RET

I$$REST:
        LARP    AR1
        LRLK    AR2, RT$$WK+WKLEN-1
        LARK    AR3, WKLEN-1
        MAR     *-                      ; -> the block's last word
rwk:    LAC     *-, 0, AR2
        SACL    *-, 0, AR3
        BANZ    rwk, *-, AR1
        LAR     AR7, *-
        LAR     AR6, *-
        LAR     AR5, *-
        LAR     AR4, *-
        LAR     AR3, *-
        LAR     AR2, *-
        LAR     AR0, *-                 ; -> P high
        MAR     *-
        LT      *+                      ; P low into P through T
        MPYK    1
        LPH     *-                      ; P high
        MAR     *-
        LT      *-                      ; T
        LDPK    0
        .if     .VRX70
        ZALH    *-                      ; ACCB
        ADDS    *-
        SACB
        LAC     *-
        SACL    00Eh                    ; TREG2
        LAC     *-
        SACL    00Dh                    ; TREG1
        LAC     *-
        SACL    009h                    ; BRCR
        LAC     *-
        SACL    019h                    ; ARCR
        LAC     *-
        SACL    018h                    ; INDX
        .endif
        SBRK    2                       ; -> ST1
        LAC     *-
        SACL    SAVST1
        LAC     *
        SACL    SAVST0
        ADRK    3                       ; -> ACC high
        ZALH    *-
        ADDS    *
        SBRK    2+GAP                   ; the interrupted AR1
        LST1    SAVST1
        LST0    SAVST0                  ; DP, ARP, OV, OVM
        EINT
        RET
