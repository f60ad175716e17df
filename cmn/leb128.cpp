/*
 * LEB128 numbers of the DWARF sections, written by the back end and read and
 * written again by the linker.
 */
#include "cmn/leb128.h"

int32_t EncodeULEB128(uint8_t* buffer, uint32_t value)
{
    int32_t n = 0;
    do {
        uint8_t b = value & 0x7F;
        value >>= 7;
        if (value)
            b |= 0x80;
        buffer[n++] = b;
    } while (value);
    return n;
}

int32_t EncodeSLEB128(uint8_t* buffer, int32_t value)
{
    int32_t n = 0;
    for (;;) {
        const uint8_t b = value & 0x7F;
        value >>= 7; /* arithmetic on every host this builds for */
        if ((value == 0 && !(b & 0x40)) || (value == -1 && (b & 0x40))) {
            buffer[n++] = b;
            return n;
        }
        buffer[n++] = b | 0x80;
    }
}

int32_t DecodeULEB128(const uint8_t* buffer, uint32_t* out)
{
    uint32_t value = 0;
    int32_t n = 0;
    unsigned shift = 0;
    uint8_t b;
    do {
        b = buffer[n++];
        if (shift < 32)
            value |= (uint32_t)(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    *out = value;
    return n;
}

int32_t DecodeSLEB128(const uint8_t* buffer, int32_t* out)
{
    uint32_t value = 0;
    int32_t n = 0;
    unsigned shift = 0;
    uint8_t b;
    do {
        b = buffer[n++];
        if (shift < 32)
            value |= (uint32_t)(b & 0x7F) << shift;
        shift += 7;
    } while (b & 0x80);
    if (shift < 32 && (b & 0x40))
        value |= ~0u << shift;
    *out = (int32_t)value;
    return n;
}
