* A boot routine that branches over a wrong exit and stops with status
* 42. Instructions are written as words until the assembler knows their
* mnemonics; the branch target is relocated by the linker.
        .global _c_int0, answer
        .text
_c_int0:
        .word   07980h          ; B     over
        .word   over
        .word   0B901h          ; LACK  1
        .word   0BE22h          ; IDLE  (the wrong exit: status 1)
over:   .word   0B92Ah          ; LACK  42
        .word   0BE22h          ; IDLE  (status 42)

        .data
answer: .word   42
