letters.obj newline.obj
-o letters.out
-m letters.map
-e _c_int0
MEMORY
{
   PAGE 0 : PROG : origin = 0x0A00, length = 0x0100
   PAGE 0 : UTIL : origin = 0x0C00, length = 0x0100
}
SECTIONS
{
   .text : > PROG
   util  : > UTIL
}
