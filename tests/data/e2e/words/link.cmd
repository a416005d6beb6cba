main.obj words.obj ext.obj putc.obj puthex.obj exit.obj
-o words.out
-m words.map
MEMORY
{
   PAGE 0 : PROG : origin = 0x0100, length = 0x0200
   PAGE 1 : DATA : origin = 0x0480, length = 0x0080
   PAGE 1 : VARS : origin = 0x0500, length = 0x0100
   PAGE 1 : FAR  : origin = 0x1234, length = 0x0010
}
SECTIONS
{
   .text   : > PROG
   .data   : > DATA
   .bss    : > VARS
   farvars : > FAR
}
