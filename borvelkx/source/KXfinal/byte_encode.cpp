/*
 * LEB128 and target-order values of the object and debug writers.
 */
#include "KXfinal/byte_encode.h"

#include "BackMain/back_cominf.h"
#include "cmn/bytes.h"
#include "cmn/cominf.h"

bool Target_IsLittle(void) { return KX_Cominf && KX_Cominf->endian != 0; }

static Bytes_Order target_order() { return Target_IsLittle() ? Bytes_Order::Little : Bytes_Order::Big; }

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
