/* stdarg.h: variable arguments of the KX C compiler (freestanding C89).
   In a function with "...", the last named parameter and every argument
   after it are passed on the stack, the first at the lowest address, each
   in a slot of a multiple of 4 bytes (8 for double and 64-bit integers,
   structures rounded up to 4), with no gaps between the slots.  So the
   variable arguments start at the first slot boundary after the last named
   parameter, and each value lies at the start of its slot: char, short and
   float arguments are promoted to int and double before they are passed. */
#ifndef _STDARG
#define _STDARG

typedef char *va_list;

#define _VA_SLOT(type) ((sizeof(type) + 3) & ~3UL)

#define va_start(ap, last) \
  ((void)((ap) = (va_list)(((unsigned long)&(last) + sizeof(last) + 3) & ~3UL)))
#define va_arg(ap, type) (*(type *)(((ap) += _VA_SLOT(type)) - _VA_SLOT(type)))
#define va_end(ap) ((void)0)

#endif
