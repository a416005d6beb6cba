/* A compiled module (prog.obj) under the start-up fixture; the driver
   object and the output name follow on the command line. */
start.obj
prog.obj
-e _c_int0
MEMORY
{
   PAGE 0 : PROG : origin = 0x0800, length = 0x0800
   PAGE 1 : VARS : origin = 0x0300, length = 0x0100
   PAGE 1 : STK  : origin = 0x0400, length = 0x0200
}
SECTIONS
{
   .text  : > PROG
   .bss   : > VARS
   .data  : > VARS
   swstack : > STK
}
