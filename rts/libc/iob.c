/* iob.c: the three standard streams: stdin (_iob[0]) reads the host's
   standard input through port 0; stdout (_iob[1]) and stderr (_iob[2])
   both write to the host's standard output through port 0. */
#include <stdio.h>

FILE _iob[3];
