* exit.asm: stops the program with the low byte of ACC as its status.
        .def    _exit
        .bss    status,1

        .text
_exit:
        .if     .VRX70
        LDP     #0
        SACL    PA1             ; port 1 is data word 51h here
        .else
        LDP     #status
        SACL    status
        OUT     status,PA1
        .endif
        B       $
