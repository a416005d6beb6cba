/* The example's link: the program and the run-time library (named on the
   command line) in the memory of the simulated device. -c: the start-up
   routine copies the initialization records; -m: a map of the result. */
-c
-o hello.out
-m hello.map
MEMORY
{
   PAGE 0 : PROG : origin = 0x1000, length = 0x4000
   PAGE 1 : RAM  : origin = 0x0300, length = 0x0C00
   PAGE 1 : STK  : origin = 0x1000, length = 0x0400
   PAGE 1 : HEAP : origin = 0x1400, length = 0x0400
}
SECTIONS
{
   .text    : > PROG PAGE 0
   .cinit   : > PROG PAGE 0
   .switch  : > PROG PAGE 0
   .const   : > RAM  PAGE 1
   .data    : > RAM  PAGE 1
   .bss     : > RAM  PAGE 1
   .stack   : > STK  PAGE 1
   .sysmem  : > HEAP PAGE 1
}
