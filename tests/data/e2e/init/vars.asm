* vars.asm: initialised variables, as a compiler would lay them out:
* storage in .bss, initial values in records of .cinit.
        .def    _x, _arr
        .bss    _x,1
        .bss    _arr,3

        .sect   ".cinit"
        .word   1, _x
        .word   40
        .word   3, _arr
        .word   1, 2, 3
