* points.asm: fills NPTS points with (i, i*i) from a generated table of
* squares, prints the sum of x and stops with the sum of y.
        .copy   "points.h"
        .mlib   "macs.lib"
        .def    _c_int0
        .ref    _putc, _exit
pts     .tag    POINT
pts     .usect  "vars", NPTS*PTSIZE
count   .usect  "vars", 1
sumx    .usect  "vars", 1

        .data
squares:
        sqtab   NPTS

        .text
_c_int0:
        LRLK    AR1,squares
        LRLK    AR2,pts
        LDPK    count
        ZAC
        SACL    count
        MAR     *,AR2
fill:   LAC     count
        SACL    *+,0,AR1        ; x = i
        LAC     *+,0,AR2
        SACL    *+              ; y = i*i
        LAC     count
        ADDK    1
        SACL    count
        SUBK    NPTS
        BLZ     fill

        LARK    AR0,PTSIZE
        LRLK    AR2,pts.px
        LARK    AR3,NPTS-1
        ZAC
addx:   ADD     *0+,0,AR3
        BANZ    addx,*-,AR2
        SACL    sumx
        putch   'x'
        putch   '='
        .if     NPTS*(NPTS-1)/2 < 10
        LDPK    sumx            ; _putc may move DP
        LAC     sumx            ; one digit
        ADDK    '0'
        CALL    _putc
        .else
        putch   '?'
        .endif
        putch   10

        LARK    AR0,PTSIZE
        LRLK    AR2,pts.py
        LARK    AR3,NPTS-1
        ZAC
        MAR     *,AR2
addy:   ADD     *0+,0,AR3
        BANZ    addy,*-,AR2
        B       _exit
