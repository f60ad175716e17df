// Packing of integers into byte buffers in a given byte order: the one place
// where the programs' file formats turn numbers into bytes and back.  The
// plain names are little-endian (the compiler's own files); the BE names are
// big-endian (objects and images of a big-endian target).  Where the order is
// known only at run time (the linker's inputs, the assembler's -endian) the
// forms with a Bytes_Order parameter choose between the two; the Append forms
// add the bytes to the end of a growing buffer.
#pragma once
#include <cstdint>
#include <vector>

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

// Little-endian values of 1 to 8 bytes (the front end's stream records).
inline void Bytes_PutLE(uint8_t *p, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

enum class Bytes_Order : uint8_t { Little, Big };

inline void Bytes_Put16(uint8_t *p, uint32_t v, Bytes_Order o) {
  o == Bytes_Order::Big ? Bytes_Put16BE(p, v) : Bytes_Put16(p, v);
}
inline void Bytes_Put24(uint8_t *p, uint32_t v, Bytes_Order o) {
  o == Bytes_Order::Big ? Bytes_Put24BE(p, v) : Bytes_Put24(p, v);
}
inline void Bytes_Put32(uint8_t *p, uint32_t v, Bytes_Order o) {
  o == Bytes_Order::Big ? Bytes_Put32BE(p, v) : Bytes_Put32(p, v);
}
inline uint16_t Bytes_Get16(const uint8_t *p, Bytes_Order o) {
  return o == Bytes_Order::Big ? Bytes_Get16BE(p) : Bytes_Get16(p);
}
inline uint32_t Bytes_Get24(const uint8_t *p, Bytes_Order o) {
  return o == Bytes_Order::Big ? Bytes_Get24BE(p) : Bytes_Get24(p);
}
inline uint32_t Bytes_Get32(const uint8_t *p, Bytes_Order o) {
  return o == Bytes_Order::Big ? Bytes_Get32BE(p) : Bytes_Get32(p);
}

inline void Bytes_Append16(std::vector<uint8_t> &out, uint32_t v, Bytes_Order o = Bytes_Order::Little) {
  out.resize(out.size() + 2);
  Bytes_Put16(&out[out.size() - 2], v, o);
}
inline void Bytes_Append32(std::vector<uint8_t> &out, uint32_t v, Bytes_Order o = Bytes_Order::Little) {
  out.resize(out.size() + 4);
  Bytes_Put32(&out[out.size() - 4], v, o);
}
inline void Bytes_Append16BE(std::vector<uint8_t> &out, uint32_t v) { Bytes_Append16(out, v, Bytes_Order::Big); }
inline void Bytes_Append32BE(std::vector<uint8_t> &out, uint32_t v) { Bytes_Append32(out, v, Bytes_Order::Big); }
