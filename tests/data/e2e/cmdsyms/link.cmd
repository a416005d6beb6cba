main.obj putc.obj puthex.obj exit.obj
-o sym.out
-m sym.map
-stack 0x80
limit = 0x1F;
buf_end = buf + 16;
MEMORY
{
   PAGE 0 : PROG : origin = 0x0400, length = 0x0200
   PAGE 1 : RAM  : origin = 0x0800, length = 0x0200
}
SECTIONS
{
   .text  : > PROG
   {
      main.obj(.text)
      code_end = .;
      *(.text)
   }
   .bss   : > RAM
   .stack : > RAM
}
