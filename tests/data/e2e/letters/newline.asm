* newline.asm: writes the character in ACC to port 0.
        .mmregs
        .def    newline

        .sect   "util"
newline:
        SAMM    PA0
        RET
