/* The link of a C test program with the run-time library: run-time
   initialisation (-c), code and tables in program memory,
   data, stack and heap in data memory from 800h on. */
-c
-stack 0x400
-heap 0x400
MEMORY
{
   PAGE 0 : PROG : origin = 0x0100, length = 0x7F00
   PAGE 1 : RAM  : origin = 0x0800, length = 0x7000
}
SECTIONS
{
   .text   : > PROG
   .cinit  : > PROG
   .switch : > PROG
   .const  : > RAM
   .data   : > RAM
   .bss    : > RAM
   .stack  : > RAM
   .sysmem : > RAM
}
