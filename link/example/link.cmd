/* The example's memory: program memory from 0x800, data memory from 0x1200. */
boot.obj
-o boot.out
-m boot.map
-c
MEMORY
{
   PAGE 0 : PROG : origin = 0x800,  length = 0x100
   PAGE 1 : RAM  : origin = 0x1200, length = 0x100
}
SECTIONS
{
   .text : > PROG
   .data : > RAM
   .bss  : > RAM
}
