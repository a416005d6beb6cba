/* mathlib.lib comes before the object that needs it: -x reads it again */
-x
mathlib.lib
main.obj
rts.lib
-o dot.out
-m dot.map
-e _c_int0
MEMORY
{
   PAGE 0 : PROG  : origin = 0x2000, length = 0x1000
   PAGE 0 : CONST : origin = 0x3000, length = 0x0100
   PAGE 1 : DATA  : origin = 0x0800, length = 0x0100
}
SECTIONS
{
   .text : > PROG
   coefs : > CONST
   .data : > DATA
   .bss  : > DATA
}
