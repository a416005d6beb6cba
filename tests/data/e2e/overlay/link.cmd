main.obj tables.obj putc.obj puthex.obj exit.obj
-o ovl.out
-m ovl.map
MEMORY
{
   PAGE 0 : ROM : origin = 0x2000, length = 0x0400
   PAGE 1 : RAM : origin = 0x0600, length = 0x0100
}
SECTIONS
{
   .text  : > ROM
   tables : load = ROM, run = RAM
   .bss   : > RAM
}
