/* _fmtout: the engine of the printf family: walks the format and writes
   each conversion through a sink (a stream or a string).  Every C89
   conversion, flag, width and precision, the length modifiers h, l, L and
   ll and C99's hh, j, z and t (_fmtsize); C99's F, and a and A written as
   they stand with their argument taken; floating values are converted exactly and correctly rounded by
   _dtostr.  In the library built without floating point (_NO_FLOAT) the
   conversions e, E, f, g and G take their double argument and write
   nothing. */
#include <string.h>
#include "_libc.h"

void _sinkput(_SINK *out, const char *p, int n) {
  if (n <= 0) return;
  out->count += n;
  if (out->fp) {
    while (n--)
      if (fputc(*p++, out->fp) == EOF) out->error = 1;
  } else {
    /* (byte loops here and below rather than memcpy, memset and strlen:
       the pieces are short, and a program with printf then links none of
       those three, whose word loops are larger) */
    char *d = out->s;
    int i;
    for (i = 0; i < n; i++) d[i] = p[i];
    out->s += n;
  }
}

static void _pad(_SINK *out, char c, int n) {
  char buf[16];
  int k;
  for (k = 0; k < 16; k++) buf[k] = c;
  while (n > 0) {
    k = n > 16 ? 16 : n;
    _sinkput(out, buf, k);
    n -= k;
  }
}

#define F_MINUS 1
#define F_PLUS 2
#define F_SPACE 4
#define F_ALT 8
#define F_ZERO 16

/* Writes prefix, zeros, body and the padding that width asks for. */
static void _field(_SINK *out, int flags, int width, const char *prefix, int zeros, const char *body, int len) {
  int plen = 0, total;
  while (prefix[plen]) plen++;
  total = plen + zeros + len;
  if (!(flags & F_MINUS) && !(flags & F_ZERO)) _pad(out, ' ', width - total);
  _sinkput(out, prefix, plen);
  if (!(flags & F_MINUS) && (flags & F_ZERO)) _pad(out, '0', width - total);
  _pad(out, '0', zeros);
  _sinkput(out, body, len);
  if (flags & F_MINUS) _pad(out, ' ', width - total);
}

#ifndef _NO_FLOAT
/* the working limits of the digits: beyond them a double's decimal
   expansion has ended and only zeros follow */
#define _FDIGITS 1100
#define _EDIGITS 800

static void _float(_SINK *out, int flags, int width, int prec, int conv, double v) {
  char digits[_FDIGITS + 340];
  char body[16], prefix[2];
  _UNPACKED u;
  int n, dexp, upper = conv == 'E' || conv == 'F' || conv == 'G', i, style = conv | 0x20;
  int keepzeros = 1, ndig;
  char *d = digits;
  _unpackd(v, &u);
  prefix[0] = u.sign ? '-' : (flags & F_PLUS) ? '+' : (flags & F_SPACE) ? ' ' : 0;
  prefix[1] = 0;
  if (u.kind >= 2) {
    const char *t = u.kind == 2 ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan");
    _field(out, flags & ~F_ZERO, width, prefix, 0, t, 3);
    return;
  }
  if (prec < 0) prec = 6;
  if (style == 'g') {
    int p = prec ? prec : 1;
    if (u.kind == 0) {
      n = 1;
      digits[0] = '0';
      dexp = 0;
    } else {
      n = _dtostr(&u, 'e', p > _EDIGITS ? _EDIGITS : p, digits, _EDIGITS, &dexp);
    }
    if (p > dexp && dexp >= -4) {
      style = 'f';
      prec = p - 1 - dexp;
    } else {
      style = 'e';
      prec = p - 1;
    }
    keepzeros = (flags & F_ALT) != 0;
  } else if (u.kind == 0) {
    n = 1;
    digits[0] = '0';
    dexp = 0;
  } else if (style == 'e') {
    n = _dtostr(&u, 'e', prec + 1 > _EDIGITS ? _EDIGITS : prec + 1, digits, _EDIGITS, &dexp);
  } else {
    n = _dtostr(&u, 'f', prec > _FDIGITS ? _FDIGITS : prec, digits, (int)sizeof digits, &dexp);
    if (n == 0) dexp = 0;
  }
  /* the digits as written: d[0..ndig) with zeros after n */
  if (style == 'e') {
    int fr = prec;
    if (!keepzeros) {
      while (fr > 0 && (fr >= n || d[fr] == '0')) fr--;
    }
    i = 0;
    {
      int e = u.kind == 0 ? 0 : dexp, k = 0;
      char *b = body;
      unsigned int ae = (unsigned int)(e < 0 ? -e : e);
      char t[8];
      int tn = 0;
      *b++ = upper ? 'E' : 'e';
      *b++ = e < 0 ? '-' : '+';
      do t[tn++] = (char)('0' + ae % 10); while ((ae /= 10) != 0);
      if (tn < 2) t[tn++] = '0';
      while (tn) *b++ = t[--tn];
      k = (int)(b - body);
      {
        int len = 1 + (fr > 0 || (flags & F_ALT)) + fr + k;
        int plen = prefix[0] != 0;
        if (!(flags & F_MINUS) && !(flags & F_ZERO)) _pad(out, ' ', width - len - plen);
        _sinkput(out, prefix, plen);
        if (!(flags & F_MINUS) && (flags & F_ZERO)) _pad(out, '0', width - len - plen);
        _sinkput(out, d, 1);
        if (fr > 0 || (flags & F_ALT)) _sinkput(out, ".", 1);
        ndig = fr < n - 1 ? fr : n - 1;
        if (ndig > 0) _sinkput(out, d + 1, ndig);
        _pad(out, '0', fr - (ndig > 0 ? ndig : 0));
        _sinkput(out, body, k);
        if (flags & F_MINUS) _pad(out, ' ', width - len - plen);
      }
    }
    return;
  }
  /* f style: integer digits then prec fraction digits */
  {
    int intd = dexp >= 0 ? dexp + 1 : 1, fr = prec, len, plen = prefix[0] != 0;
    int pos0 = dexp; /* digit index of 10^0 is 0 when dexp is 0 */
    if (!keepzeros) {
      /* drop trailing zeros of the fraction: digit of 10^-k is at index dexp + k */
      while (fr > 0) {
        int idx = dexp + fr;
        if (idx >= 0 && idx < n && d[idx] != '0') break;
        fr--;
      }
    }
    len = intd + (fr > 0 || (flags & F_ALT)) + fr;
    if (!(flags & F_MINUS) && !(flags & F_ZERO)) _pad(out, ' ', width - len - plen);
    _sinkput(out, prefix, plen);
    if (!(flags & F_MINUS) && (flags & F_ZERO)) _pad(out, '0', width - len - plen);
    if (dexp >= 0) {
      int have = n < dexp + 1 ? n : dexp + 1;
      _sinkput(out, d, have);
      _pad(out, '0', dexp + 1 - have);
    } else {
      _sinkput(out, "0", 1);
    }
    if (fr > 0 || (flags & F_ALT)) _sinkput(out, ".", 1);
    for (i = 1; i <= fr;) {
      int idx = pos0 + i;
      if (idx < 0) {
        int z = -idx < fr - i + 1 ? -idx : fr - i + 1;
        _pad(out, '0', z);
        i += z;
      } else if (idx < n) {
        int k = n - idx < fr - i + 1 ? n - idx : fr - i + 1;
        _sinkput(out, d + idx, k);
        i += k;
      } else {
        _pad(out, '0', fr - i + 1);
        break;
      }
    }
    if (flags & F_MINUS) _pad(out, ' ', width - len - plen);
  }
}
#endif

int _fmtout(_SINK *out, const char *f, va_list ap) {
  char buf[72];
  while (*f) {
    int flags = 0, width = 0, prec = -1, size = 0, conv;
    const char *start = f, *percent;
    while (*f && *f != '%') f++;
    _sinkput(out, start, (int)(f - start));
    if (*f == 0) break;
    percent = f++;
    for (;; f++) {
      if (*f == '-') flags |= F_MINUS;
      else if (*f == '+') flags |= F_PLUS;
      else if (*f == ' ') flags |= F_SPACE;
      else if (*f == '#') flags |= F_ALT;
      else if (*f == '0') flags |= F_ZERO;
      else break;
    }
    if (*f == '*') {
      width = va_arg(ap, int);
      if (width < 0) {
        flags |= F_MINUS;
        width = -width;
      }
      f++;
    } else {
      while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    }
    if (*f == '.') {
      f++;
      prec = 0;
      if (*f == '*') {
        prec = va_arg(ap, int);
        f++;
      } else {
        while (*f >= '0' && *f <= '9') prec = prec * 10 + (*f++ - '0');
      }
    }
    if (flags & F_MINUS) flags &= ~F_ZERO;
    f = _fmtsize(f, &size);
    conv = *f++;
    switch (conv) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'p': {
        unsigned long long v;
        int neg = 0, base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
        char prefix[3], *digits, *end = buf + sizeof buf;
        int len, zeros;
        prefix[0] = 0;
        if (conv == 'p') {
          v = (unsigned long)va_arg(ap, void *);
          if (v == 0) {
            _field(out, flags & ~F_ZERO, width, "", 0, "(nil)", 5);
            break;
          }
          flags |= F_ALT;
          size = 0;
        } else if (conv == 'd' || conv == 'i') {
          long long s;
          if (size == 'q') s = va_arg(ap, long long);
          else if (size == 'l') s = va_arg(ap, long);
          else s = va_arg(ap, int);
          if (size == 'h') s = (short)s;
          else if (size == 'H') s = (signed char)s;
          neg = s < 0;
          v = neg ? (unsigned long long)0 - (unsigned long long)s : (unsigned long long)s;
        } else {
          if (size == 'q') v = va_arg(ap, unsigned long long);
          else if (size == 'l') v = va_arg(ap, unsigned long);
          else v = va_arg(ap, unsigned int);
          if (size == 'h') v = (unsigned short)v;
          else if (size == 'H') v = (unsigned char)v;
        }
        if (v == 0 && prec == 0) {
          digits = end;
        } else {
          digits = _its(end, v, base, conv == 'X');
        }
        len = (int)(end - digits);
        zeros = prec > len ? prec - len : 0;
        if (prec >= 0) flags &= ~F_ZERO;
        if (conv == 'd' || conv == 'i') {
          if (neg) strcpy(prefix, "-");
          else if (flags & F_PLUS) strcpy(prefix, "+");
          else if (flags & F_SPACE) strcpy(prefix, " ");
        } else if (flags & F_ALT) {
          if (conv == 'o') {
            if (zeros == 0 && (len == 0 || *digits != '0')) zeros = 1;
          } else if (v != 0) {
            strcpy(prefix, conv == 'X' ? "0X" : "0x");
          }
        }
        _field(out, flags, width, prefix, zeros, digits, len);
        break;
      }
      case 'c':
        buf[0] = (char)va_arg(ap, int);
        _field(out, flags & ~F_ZERO, width, "", 0, buf, 1);
        break;
      case 's': {
        const char *s = va_arg(ap, const char *);
        int len = 0;
        if (s == NULL) s = prec < 0 || prec >= 6 ? "(null)" : "";
        while ((prec < 0 || len < prec) && s[len]) len++;
        _field(out, flags & ~F_ZERO, width, "", 0, s, len);
        break;
      }
      case 'n':
        if (size == 'h') *va_arg(ap, short *) = (short)out->count;
        else if (size == 'H') *va_arg(ap, signed char *) = (signed char)out->count;
        else if (size == 'l') *va_arg(ap, long *) = (long)out->count;
        else if (size == 'q') *va_arg(ap, long long *) = (long long)out->count;
        else *va_arg(ap, int *) = (int)out->count;
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G': {
        double v = va_arg(ap, double);
#ifndef _NO_FLOAT
        _float(out, flags, width, prec, conv, v);
#else
        (void)v;
#endif
        break;
      }
      case '%':
        _sinkput(out, "%", 1);
        break;
      case 'a':
      case 'A':
        /* the hexadecimal form is not made: the directive is written as it
           stands, and its double is taken so that the conversions after it
           still meet their own arguments */
        (void)va_arg(ap, double);
        _sinkput(out, percent, (int)(f - percent));
        break;
      default:
        /* a conversion unknown here has an argument of unknown size: every
           later conversion would take the wrong one (a number as the
           pointer of a %s), so the directive is written as it stands and
           the format ends there */
        if (conv == 0) f--;
        _sinkput(out, percent, (int)(f - percent));
        return out->error ? -1 : (int)out->count;
    }
  }
  return out->error ? -1 : (int)out->count;
}
