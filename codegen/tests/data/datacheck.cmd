/* A module of initialized data (prog.obj) under the data-check fixture,
   with the table of expected words (table.obj). */
datacheck.obj
prog.obj
table.obj
MEMORY
{
   PAGE 0 : PROG : origin = 0x0800, length = 0x0800
   PAGE 1 : VARS : origin = 0x0300, length = 0x0400
}
SECTIONS
{
   .text  : > PROG
   .cinit : > PROG
   .bss   : > VARS
   .const : > VARS
}
