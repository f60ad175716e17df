/* _mvsto2b: stores a 16-bit value at any address, byte by byte in the
   little-endian order. */
#include "_libc.h"

void _mvsto2b(unsigned char *p, unsigned int v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
