/* csmith.h: the small run-time that the random programs of fuzz.sh include,
   written for the VRX target and for the reference (avr-gcc on simavr):
   exact-width types, the checksum (CRC-32 of every global's value) and its
   print, and the wrapped arithmetic that keeps the programs free of
   undefined behaviour with a 16-bit int. No 8-bit or 64-bit types. */
#ifndef FUZZ_CSMITH_H
#define FUZZ_CSMITH_H

#include <stdio.h>

#ifdef __AVR__
/* The reference prints through the first UART, which simavr copies to its
   error stream. */
#include <avr/io.h>
#include <avr/interrupt.h>
#include <avr/sleep.h>
/* Gives generated programs a checksum, its output and arithmetic helpers that behave alike on both
   targets. A program first calls platform_main_begin and crc32_gentab, then feeds its values to
   the transparent_crc functions, which update the shared crc32_context byte by byte, and at last
   passes a checksum to platform_main_end. On AVR the text goes through fuzz_putc to the UART. */
static int fuzz_putc(char c, FILE *stream)
{
    (void)stream;
    /* UDR0 may be written only once the data register is empty, or a byte still waiting there
       would be lost. */
    while (!(UCSR0A & (1 << UDRE0)))
        ;
    UDR0 = c;
    return 0;
}
static FILE fuzz_out = FDEV_SETUP_STREAM(fuzz_putc, NULL, _FDEV_SETUP_WRITE);
#endif

#ifdef __AVR__
#include <stdint.h>
#else
/* Without stdint.h these rely on a 16-bit short and a 32-bit long. */
typedef signed short int16_t;
typedef unsigned short uint16_t;
typedef signed long int32_t;
typedef unsigned long uint32_t;

/* With a 16-bit int, 32768 would have type long, so the minimum is built from values that fit. */
#define INT16_MIN (-32767 - 1)
#define INT16_MAX 32767
#define UINT16_MAX 65535U
#define INT32_MIN (-2147483647L - 1)
#define INT32_MAX 2147483647L
#define UINT32_MAX 4294967295UL
#endif

static uint32_t crc32_tab[256];
static uint32_t crc32_context = 0xFFFFFFFFUL;

/* Must run before the first value is hashed, as the table starts as zeros. Each entry is its index
   put through eight shift steps, low bit first: 128 is shifted down to 1 in seven steps, and the
   eighth gives the polynomial itself. */
static void crc32_gentab(void)
{
    const uint32_t poly = 0xEDB88320UL;
    int i, j;

    for (i = 0; i < 256; i++) {
        uint32_t crc = (uint32_t)i;
        for (j = 8; j > 0; j--) {
            if (crc & 1)
                crc = (crc >> 1) ^ poly;
            else
                crc >>= 1;
        }
        crc32_tab[i] = crc;
    }
}

/* The low byte of the running value, combined with b, picks the table entry; the rest moves down
   by eight bits. The masks keep the index within 0 to 255 and the top byte clear before the entry
   is mixed in. */
static void crc32_byte(unsigned char b)
{
    crc32_context = ((crc32_context >> 8) & 0x00FFFFFFUL) ^
                    crc32_tab[(unsigned)((crc32_context ^ b) & 0xFF)];
}

/* Every value is hashed as the four bytes of its 32-bit form, low first. */
static void transparent_crc(uint32_t val, const char *vname, int flag)
{
    int i;

    for (i = 0; i < 4; i++) {
        crc32_byte((unsigned char)(val & 0xFF));
        val >>= 8;
    }
    /* The final inversion is applied only to the printed copy, so hashing can go on from the
       unchanged crc32_context. */
    if (flag)
        printf("...checksum after hashing %s : %lX\n", vname, crc32_context ^ 0xFFFFFFFFUL);
}

/* Hashes the bytes in the order they lie in memory, so for wider values the result depends on the
   target's byte order, unlike transparent_crc. */
static void transparent_crc_bytes(const char *ptr, int nbytes, const char *vname, int flag)
{
    int i;

    for (i = 0; i < nbytes; i++)
        crc32_byte((unsigned char)ptr[i]);
    if (flag)
        printf("...checksum after hashing %s : %lX\n", vname, crc32_context ^ 0xFFFFFFFFUL);
}

/* On AVR this must come before the first printf, since it enables the transmitter and attaches
   stdout to fuzz_out. Elsewhere it does nothing. */
static void platform_main_begin(void)
{
#ifdef __AVR__
    UBRR0H = 0;
    UBRR0L = 8;
    UCSR0B = 1 << TXEN0;
    UCSR0C = 3 << UCSZ00;
    stdout = &fuzz_out;
#endif
}

static void platform_main_end(uint32_t crc, int flag)
{
    (void)flag;
    /* Prints crc as passed, without the inversion used in the progress lines. */
    printf("checksum = %lX\n", crc);
#ifdef __AVR__
    /* Waits until the last byte has left the UART; stopping earlier could cut off the checksum
       line. */
    while (!(UCSR0A & (1 << TXC0)))
        ;
    /* simavr ends the run when the processor sleeps with interrupts disabled, so cli must come
       before the sleep. */
    cli();
    sleep_cpu();
#endif
}

/* The wrapped operations: an operation whose result the type cannot hold
   (or a division by zero, a shift out of range) gives its left operand. */
#define FUZZ_SIGNED(T, MIN, MAX, WIDE)                                                 \
static T safe_unary_minus_func_##T##_s(T a) { return a == MIN ? a : (T)-a; }          \
static T safe_add_func_##T##_s_s(T a, T b)                                             \
{ return ((a > 0 && b > 0 && a > MAX - b) || (a < 0 && b < 0 && a < MIN - b)) ? a : (T)(a + b); } \
static T safe_sub_func_##T##_s_s(T a, T b)                                             \
{ return ((b > 0 && a < MIN + b) || (b < 0 && a > MAX + b)) ? a : (T)(a - b); }        \
static T safe_mul_func_##T##_s_s(T a, T b)                                             \
{ return (a > 0 && b > 0 && a > MAX / b) || (a > 0 && b <= 0 && b < MIN / a) ||        \
         (a <= 0 && b > 0 && a < MIN / b) || (a < 0 && b <= 0 && b < MAX / a) ? a : (T)(a * b); } \
static T safe_mod_func_##T##_s_s(T a, T b)                                             \
{ return (b == 0 || (a == MIN && b == -1)) ? a : (T)(a % b); }                         \
static T safe_div_func_##T##_s_s(T a, T b)                                             \
{ return (b == 0 || (a == MIN && b == -1)) ? a : (T)(a / b); }                         \
static T safe_lshift_func_##T##_s_s(T a, int b)                                        \
{ return (a < 0 || b < 0 || b >= WIDE || a > (MAX >> b)) ? a : (T)(a << b); }          \
static T safe_lshift_func_##T##_s_u(T a, unsigned int b)                               \
{ return (a < 0 || b >= WIDE || a > (MAX >> b)) ? a : (T)(a << b); }                   \
static T safe_rshift_func_##T##_s_s(T a, int b)                                        \
{ return (a < 0 || b < 0 || b >= WIDE) ? a : (T)(a >> b); }                            \
static T safe_rshift_func_##T##_s_u(T a, unsigned int b)                               \
{ return (a < 0 || b >= WIDE) ? a : (T)(a >> b); }

/* Unsigned results wrap by the cast back to T, so 65535 + 1 is 0 in uint16_t and needs no test.
   Only a zero divisor and a shift count outside 0 to WIDE - 1 return the left operand. */
#define FUZZ_UNSIGNED(T, WIDE)                                                         \
static T safe_unary_minus_func_##T##_u(T a) { return (T)-a; }                          \
static T safe_add_func_##T##_u_u(T a, T b) { return (T)(a + b); }                      \
static T safe_sub_func_##T##_u_u(T a, T b) { return (T)(a - b); }                      \
static T safe_mul_func_##T##_u_u(T a, T b) { return (T)(a * b); }                      \
static T safe_mod_func_##T##_u_u(T a, T b) { return b == 0 ? a : (T)(a % b); }         \
static T safe_div_func_##T##_u_u(T a, T b) { return b == 0 ? a : (T)(a / b); }         \
static T safe_lshift_func_##T##_u_s(T a, int b)                                        \
{ return (b < 0 || b >= WIDE) ? a : (T)(a << b); }                                     \
static T safe_lshift_func_##T##_u_u(T a, unsigned int b)                               \
{ return b >= WIDE ? a : (T)(a << b); }                                                \
static T safe_rshift_func_##T##_u_s(T a, int b)                                        \
{ return (b < 0 || b >= WIDE) ? a : (T)(a >> b); }                                     \
static T safe_rshift_func_##T##_u_u(T a, unsigned int b)                               \
{ return b >= WIDE ? a : (T)(a >> b); }

/* WIDE must be the width of T in bits. The signed tests compare against a limit moved by the other
   operand, so that the test itself cannot overflow: for 32767 + 1, a exceeds 32767 - 1 and is
   returned unchanged. Likewise 16384 << 1 stays 16384, because 32767 >> 1 is 16383. */
FUZZ_SIGNED(int16_t, INT16_MIN, INT16_MAX, 16)
FUZZ_SIGNED(int32_t, INT32_MIN, INT32_MAX, 32)
FUZZ_UNSIGNED(uint16_t, 16)
FUZZ_UNSIGNED(uint32_t, 32)

#endif
