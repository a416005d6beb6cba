* words.asm: address words made by the linker from expressions.
        .def    words, nwords
        .ref    far, near

        .data
words:  .word   vals+3          ; symbol plus constant
        .word   vals>>7         ; data page of vals
        .word   vals&7Fh        ; offset in its page
        .word   vals_end-vals   ; a difference: absolute
        .word   far*2           ; external times two
        .word   -near           ; negated external
        .word   far-near        ; two externals
nwords  .set    $-words
vals:   .word   1, 2, 3
vals_end:
