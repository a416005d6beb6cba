obj/points.obj
-l rts.lib
-o points.out
-e _c_int0
MEMORY
{
   PAGE 0 : ROM  : origin = 0x0100, length = 0x0F00
   PAGE 1 : TAB  : origin = 0x0400, length = 0x0100
   PAGE 1 : RAM  : origin = 0x0500, length = 0x0100
}
SECTIONS
{
   .text : > ROM
   .data : > TAB
   vars  : > RAM
   .bss  : > RAM
}
