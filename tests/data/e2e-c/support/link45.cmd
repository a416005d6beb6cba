/* A compiled test program for version 45: the run-time library of the
   version; program memory from 0800h, data from 0800h with the stack and
   the heap above it. */
-c
-stack 0x800
-heap 0x1000
-o prog.out
-m prog.map
rts45.lib
MEMORY
{
   PAGE 0 : PROG : origin = 0x0800, length = 0xE000
   PAGE 1 : DATA : origin = 0x0800, length = 0x8000
   PAGE 1 : STK  : origin = 0x8800, length = 0x0800
   PAGE 1 : HEAP : origin = 0x9000, length = 0x1000
}
SECTIONS
{
   .text   : > PROG PAGE 0
   .cinit  : > PROG PAGE 0
   .switch : > PROG PAGE 0
   .const  : > DATA PAGE 1
   .data   : > DATA PAGE 1
   .bss    : > DATA PAGE 1
   .stack  : > STK  PAGE 1
   .sysmem : > HEAP PAGE 1
}
