/* _mvito4b: stores a 32-bit value at any address, byte by byte in the
   little-endian order. */
#include "_libc.h"

void _mvito4b(unsigned char *p, unsigned long v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}
