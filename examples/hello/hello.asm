* hello.asm: the greeting of hello.c, written by hand. Prints the message
* one character at a time through _putc and stops with status 0.
        .def    _c_int0
        .ref    _putc

        .data
msg:    .byte   "Hello from the VRX chain!", 10
        .word   0

        .text
_c_int0:
        LAR     AR2,#msg
        MAR     *,AR2
next:   LACC    *+              ; next character, AR2 to the one after
        BCND    done,EQ
        CALL    _putc
        B       next
done:   LACC    #0
        IDLE                    ; stops the simulator: status = ACC
