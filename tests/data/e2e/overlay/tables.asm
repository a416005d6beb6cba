* tables.asm: a table that is loaded with the code and used from data
* memory; tab_ld is where it is loaded, tab where it runs.
        .def    tab, tab_ld

        .sect   "tables"
        .label  tab_ld
tab:    .word   10, 20, 30, 40
