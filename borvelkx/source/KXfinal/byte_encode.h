/*
 * The small encoders that the object and debugging-information writers share:
 * LEB128 numbers (from cmn) and 16- and 32-bit values in the target's byte order, which
 * is little-endian when the common parameter record's endian byte is set and
 * big-endian otherwise.
 */
#ifndef BORVELKX_KXFINAL_BYTE_ENCODE_H
#define BORVELKX_KXFINAL_BYTE_ENCODE_H

#include <cstdint>

#include "cmn/leb128.h"

bool Target_IsLittle(void);


uint8_t* PutTarget16(uint8_t* buffer, uint32_t value);
uint8_t* PutTarget32(uint8_t* buffer, uint32_t value);
uint32_t GetTarget16(const uint8_t* bytes);
uint32_t GetTarget32(const uint8_t* bytes);
int Swap16(const uint8_t* in, uint8_t* out);
int Swap32(const uint8_t* in, uint8_t* out);

#endif
