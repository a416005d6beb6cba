/* stdint.h: the exact-width types this target has (16 and 32 bits). */
#ifndef _STDINT_H
#define _STDINT_H

/* There is no 8-bit type because char itself has 16 bits, and int is the same width. */
typedef int            int16_t;
typedef unsigned int   uint16_t;
typedef long           int32_t;
typedef unsigned long  uint32_t;

typedef int            int_least16_t;
typedef unsigned int   uint_least16_t;
typedef long           int_least32_t;
typedef unsigned long  uint_least32_t;

typedef int            int_fast16_t;
typedef unsigned int   uint_fast16_t;
typedef long           int_fast32_t;
typedef unsigned long  uint_fast32_t;

/* A pointer fits in one 16-bit word, so int is wide enough to hold it. */
typedef int            intptr_t;
typedef unsigned int   uintptr_t;
typedef long           intmax_t;
typedef unsigned long  uintmax_t;

/* Written as a difference because 32768 does not fit an int: -32768 would be a negated long
   constant and have type long. */
#define INT16_MIN       (-32767 - 1)
#define INT16_MAX       32767
#define UINT16_MAX      65535U
#define INT32_MIN       (-2147483647L - 1L)
#define INT32_MAX       2147483647L
#define UINT32_MAX      4294967295UL

#define INT_LEAST16_MIN INT16_MIN
#define INT_LEAST16_MAX INT16_MAX
#define UINT_LEAST16_MAX UINT16_MAX
#define INT_LEAST32_MIN INT32_MIN
#define INT_LEAST32_MAX INT32_MAX
#define UINT_LEAST32_MAX UINT32_MAX

#define INT_FAST16_MIN  INT16_MIN
#define INT_FAST16_MAX  INT16_MAX
#define UINT_FAST16_MAX UINT16_MAX
#define INT_FAST32_MIN  INT32_MIN
#define INT_FAST32_MAX  INT32_MAX
#define UINT_FAST32_MAX UINT32_MAX

#define INTPTR_MIN      INT16_MIN
#define INTPTR_MAX      INT16_MAX
#define UINTPTR_MAX     UINT16_MAX
#define INTMAX_MIN      INT32_MIN
#define INTMAX_MAX      INT32_MAX
#define UINTMAX_MAX     UINT32_MAX

#define PTRDIFF_MIN     INT16_MIN
#define PTRDIFF_MAX     INT16_MAX
#define SIZE_MAX        UINT16_MAX

/* No suffix is needed, since int already has 16 bits. */
#define INT16_C(c)      c
/* The suffix is pasted onto the argument as written, so c must be a literal number: UINT16_C(5)
   gives 5U, while a macro name would not be expanded first. */
#define UINT16_C(c)     c ## U
#define INT32_C(c)      c ## L
#define UINT32_C(c)     c ## UL
#define INTMAX_C(c)     c ## L
#define UINTMAX_C(c)    c ## UL

#endif
