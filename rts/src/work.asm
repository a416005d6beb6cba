* work.asm: the scratch block of the run-time routines.
*
* The 32-bit division and floating-point routines keep their working words
* here and address them directly (they save and restore DP around it).
* The block never straddles a data page.  I$$SAVE and I$$REST save and
* restore the whole block, so that an interrupt function may call the
* routines while an interrupted one was using it.

        .def    RT$$WK
        .bss    RT$$WK, 24, 1
