/*
 * LEB128 and target-order values of the object and debug writers.
 */
#include "KXfinal/byte_encode.h"

#include "BackMain/back_cominf.h"
#include "cmn/bytes.h"
#include "cmn/cominf.h"

bool Target_IsLittle(void) { return KX_Cominf && KX_Cominf->endian != 0; }

static Bytes_Order target_order() { return Target_IsLittle() ? Bytes_Order::Little : Bytes_Order::Big; }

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

uint8_t* PutTarget16(uint8_t* buffer, uint32_t value)
{
    Bytes_Put16(buffer, value, target_order());
    return buffer + 2;
}

uint8_t* PutTarget32(uint8_t* buffer, uint32_t value)
{
    Bytes_Put32(buffer, value, target_order());
    return buffer + 4;
}

uint32_t GetTarget16(const uint8_t* bytes) { return Bytes_Get16(bytes, target_order()); }
uint32_t GetTarget32(const uint8_t* bytes) { return Bytes_Get32(bytes, target_order()); }

int Swap16(const uint8_t* in, uint8_t* out)
{
    const uint8_t a = in[0], b = in[1];
    out[0] = b;
    out[1] = a;
    return 0;
}

int Swap32(const uint8_t* in, uint8_t* out)
{
    const uint8_t a = in[0], b = in[1], c = in[2], d = in[3];
    out[0] = d;
    out[1] = c;
    out[2] = b;
    out[3] = a;
    return 0;
}
