* ext.asm: two addresses for words.asm.
        .def    far, near
        .bss    near,2
far     .usect  "farvars",1
