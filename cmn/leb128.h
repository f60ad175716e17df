/*
 * LEB128 numbers of the DWARF sections: each routine answers the number of
 * bytes written or read.  The decoders read until a byte without the
 * continuation bit; a caller that reads a section checks the bound first.
 */
#ifndef CMN_LEB128_H
#define CMN_LEB128_H

#include <cstdint>

int32_t EncodeULEB128(uint8_t* buffer, uint32_t value);
int32_t EncodeSLEB128(uint8_t* buffer, int32_t value);
int32_t DecodeULEB128(const uint8_t* buffer, uint32_t* out);
int32_t DecodeSLEB128(const uint8_t* buffer, int32_t* out);

#endif
