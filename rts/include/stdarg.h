/* stdarg.h: variable argument lists.
 *
 * A caller pushes its arguments last first onto the software stack, which
 * grows toward higher addresses, so the first argument lies highest and
 * every later one below it: an argument of n words occupies the n words
 * just below the one before it (low word at the lower address).  A va_list
 * points at the lowest word of the argument read last; va_arg steps it down
 * over the next argument and reads it there.  Arguments of type char and
 * short arrive as int, float as double (one size here), so name int or
 * double in va_arg for them.
 */
#ifndef _STDARG_H
#define _STDARG_H

typedef char *va_list;

#define va_start(ap, parmN) ((void)((ap) = (char *)&(parmN)))
#define va_arg(ap, type)    (*(type *)((ap) = (ap) - sizeof(type)))
#define va_end(ap)          ((void)0)

#endif
