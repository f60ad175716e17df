// The blocks that keep the optimizer off code: the symbol optimize-forbid and
// align-keeped blocks, which set forbid bits of symbols, and the ORG/ALIGN
// block, which forbids every piece holding a directive and ties the
// directive to its gap.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/oc_updat.h"

class OBObjectFile;

int in_Cmplinfv3_OptForbidDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                              const uint8_t* start, const uint8_t* end);
int in_Cmplinfv3_OrignAlignDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
// The gap chain of a piece, in ascending gap offset (equal offsets in
// arrival order).
void in_Chain_OR_AL_INF(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                        uint32_t offset, OR_AL_INF* record);
// The first gap no directive claimed yet whose end (mode 1) or start (mode
// 0) is the offset, or null.
OR_AL_INF* in_Search_OR_AL_INF(const OTPassContext& cx, OBObjectFile* unit, const char* name, CMPosition piecePos,
                               uint32_t offset, int mode);
