boot.obj main.obj vars.obj putc.obj puthex.obj exit.obj
-m init.map
MEMORY
{
   PAGE 0 : PROG : origin = 0x1000, length = 0x0800
   PAGE 1 : RAM  : origin = 0x0400, length = 0x0200
}
SECTIONS
{
   .text  : > PROG
   .cinit : > PROG
   .bss   : > RAM
}
