* sqtab: a table of the squares 0*0 .. (n-1)*(n-1)
sqtab   .macro  n
        .eval   0, i
        .loop   n
        .word   i*i
        .eval   i+1, i
        .endloop
        .endm
