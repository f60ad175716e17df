// The instruction blocks of the WZ and PQ families: one offset record per
// branch, register-loading MOV, label, marked instruction or range item of a
// code piece, chained on the piece's offset chain in block order, and for most
// kinds a kind record on one of the piece's lists (jump, MOV, range, label).
// Branch and MOV operands get the offset of their instruction on their
// relocation; symbols inside a kept range are kept out of the same-code pass.
// A piece whose optimization is forbidden gets no records: no pass may touch
// it, so none is told of its instructions.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_records_wz.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

// The record makers; null after 3320 or (jump records) the internal error.
OFFINF_WZ* in_Make_Offtbl_WZ(const SCT_SUB_OPT* sub, uint32_t offset, uint16_t kind, uint32_t length);
JSRINF_WZ* in_Make_Jsrtbl_WZ(const OTPassContext& cx, uint8_t itemKind, uint8_t code, uint8_t operandSize,
                             uint32_t relocation, OFFINF_WZ* mov);
MOVINF_WZ* in_Make_WZ_MOV_Record(uint32_t relocation);
OR_A_GAP_INF* in_Make_Range_Record(uint8_t rangeKind, uint32_t value, OFFINF_WZ* record, uint8_t attribute,
                                   CMPosition symbol);
JSRINF_QC* in_Make_PQ_Jump_Record(uint8_t itemKind, uint8_t code, uint8_t operandSize, uint32_t relocation,
                                  uint8_t attribute, uint32_t value1, uint32_t value2, OFFINF_WZ* record);
VALUEINF_WZ* in_Make_Value_Record(CMPosition value);

// One parsed record of the WZ block, its kind's fields in data.
struct WZItemData {
    uint8_t code, operandSize, distance, movFlag, attribute, value8;
    uint32_t movOffset, offset, length, value, symbol;
};
struct WZBlockItem {
    WZBlockItem* next;
    uint32_t section;
    uint32_t offset;
    uint8_t kind;
    WZItemData* data;
};
int in_expandBlockWZIOP(const OTPassContext& cx, const uint8_t* start, const uint8_t* end, const char* name,
                        WZBlockItem** list);
void in_clearBlockWZIFBuffer(WZBlockItem** list);

// A data range [offset, offset + size) of the piece goes into its offset
// chain on a WZ link: where it meets elements they are split, the common part
// getting both flags; always 0.
int in_Add_WZ_Data_Range(const OTPassContext& cx, SCT_SUB_OPT* sub, uint32_t offset, uint16_t flags, uint32_t size);
// The byte-order areas of the unit's code pieces become data ranges.
int in_Cmplinfv3_SectionArrangeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start);

// The block readers: 0, or -1 after an error.
int in_Cmplinfv5_BlockWZDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t* end);
int in_Cmplinfv5_BlockPQDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                            const uint8_t* end);
