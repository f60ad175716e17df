// The layout blocks of the $iop reader: the gaps kxc leaves to bring 32-bit
// instructions to 4-byte boundaries, the pointer size of the block-start
// table, and the second literal block, which names the literals whose load
// the compiler already removed.
#pragma once
#include <cstdint>

#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

int in_Cmplinfv3_Align16_32Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
int in_Cmplinfv3_PtrSizeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t* end);
int in_Cmplinfv5_Literal2Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                             const uint8_t* end);
int in_Literal2_Entry(const OTPassContext& cx, OBObjectFile* unit, const char* name, const char* section,
                      SCT_SUB_OPT* sub, uint32_t literalOffset, uint32_t movOffset);
int in_Check_Literal_Mov_Chain(const OTPassContext& cx, OBObjectFile* unit, const char* name);

