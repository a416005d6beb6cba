/* The example's link: the program, the run-time library, the memory. */
hello.obj
rts.lib
-o hello.out
-m hello.map
-e _c_int0
MEMORY
{
   PAGE 0 : PROG : origin = 0x1000, length = 0x1000
   PAGE 1 : RAM  : origin = 0x0300, length = 0x0400
}
SECTIONS
{
   .text : > PROG
   .data : > RAM
   .bss  : > RAM
}
