// Packing of integers into byte buffers in a given byte order: the one place
// where the programs' file formats turn numbers into bytes and back.  The
// plain names are little-endian (the compiler's own files); the BE names are
// big-endian (objects and images of a big-endian target).
#pragma once
#include <cstdint>

inline void Bytes_Put16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Bytes_Put24(uint8_t *p, uint32_t v) {
  Bytes_Put16(p, v);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void Bytes_Put32(uint8_t *p, uint32_t v) {
  Bytes_Put16(p, v);
  Bytes_Put16(p + 2, v >> 16);
}
inline uint16_t Bytes_Get16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Bytes_Get24(const uint8_t *p) {
  return Bytes_Get16(p) | (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t Bytes_Get32(const uint8_t *p) {
  return Bytes_Get16(p) | (static_cast<uint32_t>(Bytes_Get16(p + 2)) << 16);
}

inline void Bytes_Put16BE(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void Bytes_Put24BE(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  Bytes_Put16BE(p + 1, v);
}
inline void Bytes_Put32BE(uint8_t *p, uint32_t v) {
  Bytes_Put16BE(p, v >> 16);
  Bytes_Put16BE(p + 2, v);
}
inline uint16_t Bytes_Get16BE(const uint8_t *p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t Bytes_Get24BE(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 16) | Bytes_Get16BE(p + 1);
}
inline uint32_t Bytes_Get32BE(const uint8_t *p) {
  return (static_cast<uint32_t>(Bytes_Get16BE(p)) << 16) | Bytes_Get16BE(p + 2);
}
