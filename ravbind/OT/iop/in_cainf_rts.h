// The return points of the rts_file option as the optimizer keeps them: one
// record per return instruction that the units' information names, tied to
// the instruction's offset record, so that a return the passes delete leaves
// the file and one they move is written where it now is.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

struct RTSINF {
    RTSINF* next;
    OFFINF_KX* offinfp;  // the return instruction (information level 1 only)
    CMPosition symbol;   // the function
    uint32_t offset;     // of the return instruction from the function's start
    uint8_t kind;
    uint8_t flags;       // bit 0: the function has no address
    CMPosition base;     // the unit's piece that the offsets count in
    CMPosition unit;     // the object file
    uint32_t rts_offset; // from the start of the base piece
};

int in_Cmplinfv3_FunctionRtsDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t* end);
RTSINF* in_Make_RTSINF(const OTPassContext& cx, OBObjectFile* unit, CMPosition piecePos, const char* name,
                       CMPosition symbolPos, uint8_t kind, uint32_t offset, uint32_t functionOffset);
// Recomputes every record's offsets from its instruction (with an
// optimization item given).
void in_Rts_Offset_Update(const INReaderState& reader);
void in_Rts_Offset_Set(RTSINF* record);
// Drops the records whose instruction a pass deleted (with rts_file).
void in_Rts_Del_Free(INReaderState& reader);
void in_Rts_Free(INReaderState& reader);
// Takes back the records of a unit whose module the reader undid: the rts
// file reads that unit's points itself.
void in_Rts_Forget_Unit(INReaderState& reader, CMPosition unit);
RTSINF* in_Rts_Head(const INReaderState& reader);
// The object files whose return points the reader took (in reading order):
// the rts file takes those units' points from the records.
const std::vector<CMPosition>& in_Rts_Units(const INReaderState& reader);
