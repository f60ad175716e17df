/* _xymem.h: the X and Y memory variants of the DSP extension are built from
   the sources of the ordinary heap and memory functions: a variant member
   defines _XYD (the memory of the heap or of the destination: 1 X, 2 Y)
   and, for a copy, _XYS (the memory of the source), includes this header
   and then the ordinary source, whose names and memory qualifiers the
   definitions below turn into the variant's. */
#ifndef _XYMEM_H
#define _XYMEM_H

#include <stdlib.h>
#include <string.h>
#include "_libc.h"

#undef _MEM
#undef _MEMD
#undef _MEMS

#if _XYD == 1
#define _MEM __X
#define _MEMD __X
#else
#define _MEM __Y
#define _MEMD __Y
#endif
#if defined(_XYS) && _XYS == 2
#define _MEMS __Y
#elif defined(_XYS)
#define _MEMS __X
#else
#define _MEMS _MEMD
#endif
#if defined(_XYS) && _XYS != _XYD
#define _MEM_APART
#endif

/* the heap of the memory */
#if _XYD == 1
#define _HDR _HDRX
#define _hdr _hdrX
#define _freeptr _freeptX
#define _freebase _freebasX
#define sbrk _sbrk_sX
#define malloc mallocX
#define free freeX
#define realloc reallocX
#define calloc callocX
#define memset memsetX
#else
#define _HDR _HDRY
#define _hdr _hdrY
#define _freeptr _freeptY
#define _freebase _freebasY
#define sbrk _sbrk_sY
#define malloc mallocY
#define free freeY
#define realloc reallocY
#define calloc callocY
#define memset memsetY
#endif
/* (The front end takes "struct _hdr __X *next" inside the definition of
   struct _hdr for a structure that contains itself; the qualifier in front
   means the same.) */
typedef struct _hdr {
  _MEM struct _hdr *next;
  size_t size;
} _HDR;
extern _HDR _MEM *_freeptr;
extern _HDR _MEM _freebase;
extern char _MEM *sbrk(size_t size);
extern void _MEM *malloc(size_t size);
extern void free(void _MEM *ptr);
extern void _MEM *realloc(void _MEM *ptr, size_t size);
extern void _MEM *calloc(size_t nmemb, size_t size);
extern void _MEMD *memset(void _MEMD *s, int c, size_t n);

/* the copies: memcpy and memmove from _MEMS to _MEMD */
#if !defined(_XYS) || (_XYD == 1 && _XYS == 1)
#define memcpy memcpyXX
#define memmove memmovXX
#elif _XYD == 1
#define memcpy memcpyXY
#define memmove memmovXY
#elif _XYS == 1
#define memcpy memcpyYX
#define memmove memmovYX
#else
#define memcpy memcpyYY
#define memmove memmovYY
#endif
#if !defined(_XYS) && _XYD == 2
#undef memcpy
#undef memmove
#define memcpy memcpyYY
#define memmove memmovYY
#endif
extern void _MEMD *memcpy(void _MEMD *s1, const void _MEMS *s2, size_t n);
extern void _MEMD *memmove(void _MEMD *s1, const void _MEMS *s2, size_t n);

#endif
