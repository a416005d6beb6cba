* abort.asm: stops the program with status 255.
        .def    _abort
        .ref    _exit

        .text
_abort: LACC    #255
        B       _exit
