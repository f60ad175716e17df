/* Text formatting without the C library: each call writes at `out` and
   returns the number of characters written. */
#ifndef FMT_H
#define FMT_H

int fmt_text(char *out, const char *text);
int fmt_hex(char *out, unsigned value, int digits);
int fmt_bits(char *out, unsigned value, int count);

#endif
