* putchar(c) for test programs linked before the run-time library has its
* own: the argument from the software stack to host port 0, returned as the
* result. Archived into e2e.lib, which the links name after the run-time
* library, so the library's own putchar wins once it has one.
        .def    _putchar
        .bss    pcword,1
        .text
_putchar:
        LARP    AR1
        MAR     *-
        LAC     *+
        LDPK    pcword
        SACL    pcword
        OUT     pcword,0
        RET
