/* _libc.h: the library's own declarations, shared by its members and not
   seen by programs. */
#ifndef _LIBC_H
#define _LIBC_H

#include <stddef.h>
#include <stdio.h>

/* The low-level interface: supplied by the program (docs/lowlevel.md). */
extern int open(const char *path, int flags, int mode);
extern int close(int fd);
extern int read(int fd, void *buf, unsigned int count);
extern int write(int fd, const void *buf, unsigned int count);
extern long lseek(int fd, long offset, int whence);
extern void _exit(int status);
extern char *sbrk(size_t size);

/* open flags of the low-level interface */
#define O_RDONLY 0x0000
#define O_WRONLY 0x0001
#define O_RDWR 0x0002
#define O_APPEND 0x0008
#define O_CREAT 0x0100
#define O_TRUNC 0x0200

/* stream flags */
#define _IOREAD 0x0001  /* open for reading */
#define _IOWRT 0x0002   /* open for writing */
#define _IORW 0x0004    /* open for update */
#define _IOEOF 0x0010   /* end of file seen */
#define _IOERR 0x0020   /* error seen */
#define _IOMYBUF 0x0040 /* buffer allocated by the library */
#define _IONBUF 0x0080  /* unbuffered */
#define _IOLBUF 0x0100  /* line buffered */
#define _IOAPP 0x0200   /* append */
#define _IOREADING 0x0400 /* the buffer holds input */
#define _IOWRITING 0x0800 /* the buffer holds output */
#define _IOUSER 0x1000  /* buffer supplied by setvbuf */

extern const int _nfiles;
extern unsigned char _sml_buf[3][BUFSIZ];

extern int _fillbuf(FILE *fp);
extern int _flshbuf(int c, FILE *fp);
extern int _flush(FILE *fp);
extern void _alocbuf(FILE *fp);
extern void *(*_getbuf)(size_t size);
extern int _putcsub(int c, FILE *fp);
extern int _flopen(const char *name, const char *mode, FILE *fp);
extern void _flclose(void);
extern int _fstream(FILE *fp, int dir);

/* The formatting engines: output goes through a sink, input comes from a
   source, so that the file and the string functions share one engine. */
typedef struct _sink {
  FILE *fp;     /* the stream, or null for a string */
  char *s;      /* next byte of the string */
  long count;   /* bytes produced */
  int error;
} _SINK;
extern int _fmtout(_SINK *out, const char *format, va_list ap);
extern void _sinkput(_SINK *out, const char *p, int n);

typedef struct _source {
  FILE *fp;         /* the stream, or null for a string */
  const char *s;    /* next byte of the string */
  long count;       /* bytes consumed */
  int eof;
} _SOURCE;
extern int _fmtin(_SOURCE *in, const char *format, va_list ap);
/* Reads a directive's length modifier at f into *size ('H' hh, 'h', 'l',
   'q' ll, 'L', 0 none; j, z and t are read as the sizes of their types) and
   returns what follows it. */
extern const char *_fmtsize(const char *f, int *size);
extern int _srcget(_SOURCE *in);
extern void _srcunget(_SOURCE *in, int c);

/* Digits of unsigned integers, most significant first, into the end of a
   buffer: _its returns the first digit written. */
extern char *_its(char *end, unsigned long long v, int base, int upper);

/* Big unsigned integers of 16-bit limbs, least significant first, for the
   exact decimal conversions of floating values. */
#define _BIGNUM_LIMBS 256
typedef struct _big {
  int n; /* limbs in use; no leading zero limb */
  unsigned short d[_BIGNUM_LIMBS];
} _BIGNUM;
extern void _big_set(_BIGNUM *a, unsigned long long v);
extern void _big_mult(_BIGNUM *a, unsigned int m);  /* a *= m (m < 65536) */
extern void _big_add(_BIGNUM *a, unsigned int m);   /* a += m (m < 65536) */
extern void _big_sub(_BIGNUM *a, const _BIGNUM *b);   /* a -= b (a >= b) */
extern void _big_lsft(_BIGNUM *a, int bits);       /* a <<= bits */
extern void _big_rsft(_BIGNUM *a, int bits);       /* a >>= bits */
extern int _big_cmp(const _BIGNUM *a, const _BIGNUM *b);
extern int _big_bits(const _BIGNUM *a);            /* bit length */
extern int _big_iszero(const _BIGNUM *a);
extern void _big_pow5(_BIGNUM *a, int k);          /* a *= 5^k */
extern void _big_pow10(_BIGNUM *a, int k);         /* a *= 10^k */
extern int _big_divsmall(_BIGNUM *a, const _BIGNUM *b); /* a %= b, returns a / b (< 65536) */
extern unsigned long long _big_top64(const _BIGNUM *a, int *sticky, int *shift);
extern void _big_setbit(_BIGNUM *a, int bit);
extern int _big_low64(const _BIGNUM *a, unsigned long long *v);

/* Floating formats described by their widths, so that the conversions
   serve double, float and a double in the single format alike. */
typedef struct _fltfmt {
  int bits;  /* 64 or 32 */
  int mant;  /* stored fraction bits: 52 or 23 */
  int bias;  /* 1023 or 127 */
  int emax;  /* biased exponent of infinities: 2047 or 255 */
} _FLTFMT;
extern const _FLTFMT _fmt_double;
extern const _FLTFMT _fmt_single;

/* a floating value taken apart: value = frac * 2^exp2 for finite ones */
typedef struct _unpacked {
  int sign;
  int kind; /* 0 zero, 1 finite, 2 infinity, 3 NaN */
  unsigned long long frac;
  int exp2;
} _UNPACKED;
extern void _unpack(const void *value, const _FLTFMT *f, _UNPACKED *u);
/* A double lvalue taken apart in the format of the compilation that holds
   it.  A macro, not a member: the stdio members that take values apart are
   built without -fpu=single, so a double handed to one of them by value
   would arrive in the other format. */
#define _unpackd(v, u) _unpack(&(v), sizeof(double) == 8 ? &_fmt_double : &_fmt_single, (u))
extern int _duchek(double value);

/* Decimal digits of a finite value: mode 'e' gives ndigits significant
   digits, mode 'f' the digits down to 10^-ndigits; *dexp receives the
   decimal exponent of the first digit.  Correctly rounded (to nearest,
   ties to even).  Returns the number of digits written. */
extern int _dtostr(const _UNPACKED *u, int mode, int ndigits, char *digits, int max, int *dexp);
extern int _xtostr(float value, int ndigits, char *digits, int max, int *dexp);
extern int _calcnpw(const _UNPACKED *u);
extern void _big_scale(_BIGNUM *n, _BIGNUM *d, const _UNPACKED *u, int e);
extern int _log10(int exp2);
extern int _rnd(char *digits, int n, int up);
extern int _allzero(const char *digits, int n);

/* The decimal text of a floating number scanned into digits and an
   exponent, then rounded to a format: the engine of strtod and scanf. */
#define _STX_DIGITS 800
typedef struct _decimal {
  int sign;
  int ndig;        /* significant digits kept */
  int sticky;      /* a non-zero digit was dropped after them */
  long dexp;       /* value = 0.d1d2... * 10^dexp */
  char dig[_STX_DIGITS];
  int special;     /* 0 number, 1 infinity, 2 NaN */
} _DECIMAL;
extern int _stx(const char *s, _DECIMAL *d, const char **end);
extern int _calcint(_BIGNUM *m, const _DECIMAL *d);
extern long _calcxpo(const char **s, long *exp);
extern int _packx(const _DECIMAL *d, const _FLTFMT *f, void *out);
extern double _stod(const char *s, char **end);
extern float _stf(const char *s, char **end);
extern int _calcfpo(const _BIGNUM *q, long e2, int sticky, const _FLTFMT *f, int sign, void *out);
extern void _packf(const _FLTFMT *f, int sign, unsigned long bexp, unsigned long long frac, void *out);

/* string to integer */
extern int _strchek(const char **s, int *base, int *neg);
extern int _digitval(int c);
extern unsigned long long _strtoull(const char *s, char **end, int base, unsigned long long max, int sgn, int *over);

/* The memory that the heap and memory functions work on: empty for the
   ordinary memory; the X and Y memory variants of the DSP extension
   (_xymem.h) compile the same sources with __X or __Y. */
#ifndef _MEM
#define _MEM
#endif
#ifndef _MEMD
#define _MEMD
#endif
#ifndef _MEMS
#define _MEMS
#endif

/* the heap: blocks on a free list grown by sbrk */
typedef struct _hdr {
  struct _hdr *next; /* next free block (free blocks only) */
  size_t size;       /* size in units of the header, header included */
} _HDR;
extern _HDR *_freeptr;
extern _HDR _freebase;

extern unsigned long _rnext;
extern void (*_atexit_fn[32])(void);
extern int _atexit_count;

#endif
