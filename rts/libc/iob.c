/* iob.c: the two streams stdout (_iob[0]) and stderr (_iob[1]); both reach
   the host's standard output through port 0. */
#include <stdio.h>

FILE _iob[2];
