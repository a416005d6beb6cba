/* limits.h: sizes of the integer types.  char, short and int are 16 bits,
   long is 32 bits; plain char is signed. */
#ifndef _LIMITS_H
#define _LIMITS_H

#define CHAR_BIT    16
#define MB_LEN_MAX  1

#define SCHAR_MIN   (-32767 - 1)
#define SCHAR_MAX   32767
#define UCHAR_MAX   65535U
#define CHAR_MIN    SCHAR_MIN
#define CHAR_MAX    SCHAR_MAX

#define SHRT_MIN    (-32767 - 1)
#define SHRT_MAX    32767
#define USHRT_MAX   65535U

#define INT_MIN     (-32767 - 1)
#define INT_MAX     32767
#define UINT_MAX    65535U

#define LONG_MIN    (-2147483647L - 1L)
#define LONG_MAX    2147483647L
#define ULONG_MAX   4294967295UL

#endif
