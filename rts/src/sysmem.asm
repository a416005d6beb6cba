* sysmem.asm: __sys_memory, the first word of the heap section .sysmem.
* The linker sizes the section (-heap, default 400h words) and defines
* __SYSMEM_SIZE, its size in words; malloc works inside those bounds.

        .def    __sys_memory
__sys_memory .usect ".sysmem", 0
