/* _fmtin: the engine of the scanf family: walks the format, reading from a
   source (a stream or a string) with one byte of push-back.  Each numeric
   field is gathered as the longest prefix that can still begin a number,
   then converted by the library's own string conversions.  In the library
   built without floating point (_NO_FLOAT) the conversions e, f and g
   fail as a mismatch. */
#include <ctype.h>
#include <string.h>
#include "_libc.h"

int _srcget(_SOURCE *in) {
  int c;
  if (in->fp) {
    c = fgetc(in->fp);
  } else {
    /* (an if, not a conditional: see _sub.c) */
    c = EOF;
    if (*in->s) c = (unsigned char)*in->s++;
  }
  if (c == EOF) in->eof = 1;
  else in->count++;
  return c;
}

void _srcunget(_SOURCE *in, int c) {
  if (c == EOF) return;
  in->count--;
  if (in->fp) ungetc(c, in->fp);
  else in->s--;
}

#define _FIELD 512

/* What a scan that stops returns: EOF for an input failure before the first
   conversion, else the number of items assigned.  (A function of its own:
   every stop goes through the one return at the end of _fmtin, since the
   code generator loses the value of a return statement inside its
   switch.) */
static int _result(int failed, int assigned) {
  if (failed && assigned == 0) return EOF;
  return assigned;
}

/* Gathers an integer field of a base (0: any C prefix). */
static int _intfield(_SOURCE *in, char *buf, int width, int base) {
  int n = 0, c = _srcget(in);
  if ((c == '+' || c == '-') && n < width) {
    buf[n++] = (char)c;
    c = _srcget(in);
  }
  if ((base == 0 || base == 16) && c == '0' && n < width) {
    buf[n++] = (char)c;
    c = _srcget(in);
    if ((c == 'x' || c == 'X') && n < width) {
      buf[n++] = (char)c;
      c = _srcget(in);
      base = 16;
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  while (n < width && c != EOF && _digitval(c) < base) {
    buf[n++] = (char)c;
    c = _srcget(in);
  }
  _srcunget(in, c);
  buf[n] = 0;
  return n;
}

#ifndef _NO_FLOAT
static int _fltfield(_SOURCE *in, char *buf, int width) {
  int n = 0, c = _srcget(in), digits = 0;
  if ((c == '+' || c == '-') && n < width) {
    buf[n++] = (char)c;
    c = _srcget(in);
  }
  while (n < width && c >= '0' && c <= '9') {
    buf[n++] = (char)c;
    digits++;
    c = _srcget(in);
  }
  if (n < width && c == '.') {
    buf[n++] = (char)c;
    c = _srcget(in);
    while (n < width && c >= '0' && c <= '9') {
      buf[n++] = (char)c;
      digits++;
      c = _srcget(in);
    }
  }
  if (digits && n < width && (c == 'e' || c == 'E')) {
    buf[n++] = (char)c;
    c = _srcget(in);
    if (n < width && (c == '+' || c == '-')) {
      buf[n++] = (char)c;
      c = _srcget(in);
    }
    while (n < width && c >= '0' && c <= '9') {
      buf[n++] = (char)c;
      c = _srcget(in);
    }
  }
  _srcunget(in, c);
  buf[n] = 0;
  return digits ? n : 0;
}
#endif

int _fmtin(_SOURCE *in, const char *f, va_list ap) {
  char buf[_FIELD + 1];
  int assigned = 0, c, failed = 0;
  while (*f) {
    int suppress = 0, width = 0, size = 0, conv;
    if (isspace((unsigned char)*f)) {
      while (isspace((unsigned char)*f)) f++;
      while ((c = _srcget(in)) != EOF && isspace(c)) {
      }
      _srcunget(in, c);
      continue;
    }
    if (*f != '%' || f[1] == '%') {
      if (*f == '%') f++;
      c = _srcget(in);
      if (c != (unsigned char)*f) {
        _srcunget(in, c);
        {
          failed = c == EOF;
          goto stop;
        }
      }
      f++;
      continue;
    }
    f++;
    if (*f == '*') {
      suppress = 1;
      f++;
    }
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    f = _fmtsize(f, &size);
    conv = *f++;
    if (conv == 0) break;
    if (conv == 'n') {
      if (!suppress) {
        if (size == 'h') *va_arg(ap, short *) = (short)in->count;
        else if (size == 'H') *va_arg(ap, signed char *) = (signed char)in->count;
        else if (size == 'l') *va_arg(ap, long *) = in->count;
        else if (size == 'q') *va_arg(ap, long long *) = in->count;
        else *va_arg(ap, int *) = (int)in->count;
      }
      continue;
    }
    if (conv != 'c' && conv != '[') {
      while ((c = _srcget(in)) != EOF && isspace(c)) {
      }
      _srcunget(in, c);
    }
    if (width <= 0 || width > _FIELD) width = conv == 'c' ? (width ? width : 1) : _FIELD;
    switch (conv) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'p': {
        int base = conv == 'd' || conv == 'u' ? 10 : conv == 'i' ? 0 : conv == 'o' ? 8 : 16, over;
        unsigned long long v;
        char *end;
        if (_intfield(in, buf, width, base) == 0) {
          failed = in->eof;
          goto stop;
        }
        v = _strtoull(buf, &end, base, ~0ULL, 0, &over);
        if (*end) goto stop; /* a sign or prefix without digits */
        if (!suppress) {
          if (conv == 'p') *va_arg(ap, void **) = (void *)(unsigned long)v;
          else if (size == 'h') *va_arg(ap, short *) = (short)v;
          else if (size == 'H') *va_arg(ap, signed char *) = (signed char)v;
          else if (size == 'l') *va_arg(ap, long *) = (long)v;
          else if (size == 'q') *va_arg(ap, long long *) = (long long)v;
          else *va_arg(ap, int *) = (int)v;
          assigned++;
        }
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
#ifndef _NO_FLOAT
        if (_fltfield(in, buf, width) == 0) {
          failed = in->eof;
          goto stop;
        }
        if (!suppress) {
          if (size == 'l' || size == 'L') *va_arg(ap, double *) = _stod(buf, (char **)0);
          else *va_arg(ap, float *) = _stf(buf, (char **)0);
          assigned++;
        }
        break;
#else
        {
          failed = in->eof;
          goto stop;
        }
#endif
      case 's': {
        char *p = suppress ? NULL : va_arg(ap, char *);
        int n = 0;
        while (n < width && (c = _srcget(in)) != EOF && !isspace(c)) {
          if (p) *p++ = (char)c;
          n++;
        }
        if (n < width) _srcunget(in, c);
        if (n == 0) {
          failed = in->eof;
          goto stop;
        }
        if (p) {
          *p = 0;
          assigned++;
        }
        break;
      }
      case 'c': {
        char *p = suppress ? NULL : va_arg(ap, char *);
        int n = 0;
        while (n < width && (c = _srcget(in)) != EOF) {
          if (p) *p++ = (char)c;
          n++;
        }
        if (n < width) {
          failed = n == 0;
          goto stop;
        }
        if (p) assigned++;
        break;
      }
      case '[': {
        char set[256];
        int invert = 0, n = 0;
        char *p;
        memset(set, 0, sizeof set);
        if (*f == '^') {
          invert = 1;
          f++;
        }
        if (*f == ']') set[(unsigned char)*f++] = 1;
        while (*f && *f != ']') {
          if (f[1] == '-' && f[2] && f[2] != ']' && (unsigned char)f[0] <= (unsigned char)f[2]) {
            int k;
            for (k = (unsigned char)f[0]; k <= (unsigned char)f[2]; k++) set[k] = 1;
            f += 3;
          } else {
            set[(unsigned char)*f++] = 1;
          }
        }
        if (*f == ']') f++;
        p = suppress ? NULL : va_arg(ap, char *);
        while (n < width && (c = _srcget(in)) != EOF && (set[c] != 0) != invert) {
          if (p) *p++ = (char)c;
          n++;
        }
        if (n < width) _srcunget(in, c);
        if (n == 0) {
          failed = in->eof;
          goto stop;
        }
        if (p) {
          *p = 0;
          assigned++;
        }
        break;
      }
      default:
        goto stop;
    }
  }
stop:
  return _result(failed, assigned);
}
