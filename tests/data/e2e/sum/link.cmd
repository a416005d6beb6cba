/* The program's objects and the run-time library, in two page-1 areas */
main.obj
vec.obj
-l rts.lib
-o sum.out
-m sum.map
-e _c_int0
MEMORY
{
   PAGE 0 : PROG : origin = 0x0800, length = 0x0400
   PAGE 1 : TABS : origin = 0x0300, length = 0x007F
   PAGE 1 : VARS : origin = 0x037F, length = 0x0080
}
SECTIONS
{
   .text  : > PROG
   vecsec : > PROG
   .data  : > TABS
   .bss   : > VARS
}
