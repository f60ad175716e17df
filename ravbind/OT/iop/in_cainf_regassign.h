// Five small blocks of version-5 images: the registers a unit keeps out of
// general use, its base registers, the ranges inside functions that no pass
// may touch, the optimizations its compiler does not support, and the
// jump-table entries that lead into functions from outside them.
#pragma once
#include <cstdint>

#include "OT/setup/in_reader_state.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

struct JMPTBL_INF {
    JMPTBL_INF* next;
    SCT_SUB_OPT* sub;
    uint32_t offset;
    uint32_t value;
};

int in_Cmplinfv5_FixedRegisterDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                  const uint8_t* end);
int in_Cmplinfv5_BaseRegisterDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                 const uint8_t* end);
int in_Cmplinfv5_ForbidRangeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t* end);
int in_Cmplinfv5_SupportOptKindDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                   const uint8_t* end);
int in_Cmplinfv5_JumpTableDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t* end);
const LINK_REGINF& in_Link_RegInf(const INReaderState& reader);
void in_Free_Forbid_Ranges(void*& list);
void in_Free_Jump_Tables(void*& list);
