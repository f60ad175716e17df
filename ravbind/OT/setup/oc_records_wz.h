// The records of WZ and PQ code: one offset record per branch,
// register-loading MOV, label, marked instruction or range item of a code
// piece, on the piece's offset chain, and for most kinds a kind record on one
// of the piece's lists (jump, MOV, range, label), which hang on the work words
// of the piece's SCT_SUB_OPT.  The reader makes them, the set-up and the
// passes walk them.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"

// off_kind of the WZ and PQ offset records.
enum : uint16_t {
    OFFWZ_MOV = 0x002,
    OFFWZ_BRANCH = 0x004,
    OFFWZ_LABEL = 0x008,
    OFFWZ_MARKED = 0x400,
    OFFWZ_RANGE = 0x800,
    OFFPQ_AREA = 0x2000,
};

// A WZ branch or call; jsr_size is the size class of the branch code.
struct JSRINF_WZ {
    JSRINF_WZ* next;
    uint32_t jsr_reltbl_posp;  // the target's relocation (place), 0 none
    uint8_t jsr_code;
    uint8_t jsr_size;
    uint8_t jsr_spare[2];
    OFFINF_WZ* jsr_movoffp;  // the MOV that loads the target register
};
// A WZ MOV that loads a register; the count is of the branches through it.
struct MOVINF_WZ {
    MOVINF_WZ* next;
    uint32_t mov_reltbl_posp;
    uint32_t mov_refcnt;
    uint32_t mov_spare;
};
// A one-value record: a label's symbol.
struct VALUEINF_WZ {
    VALUEINF_WZ* next;
    uint8_t val_spare;
    CMPosition val_value;
};
// A PQ branch or call.
struct JSRINF_QC {
    JSRINF_QC* next;
    uint32_t jsr_reltbl_posp;
    uint8_t jsr_code;
    uint8_t jsr_attribute;
    uint8_t jsr_spare[2];
    uint32_t jsr_value[2];
    OFFINF_WZ* jsr_offinfp;
};
// Range items are OR_A_GAP_INF: kind, value, the offset record, flags 0,
// the attribute (in nextInstSize) and the symbol.

// The piece's lists, each first and last.
struct WZList {
    void** head;
    void** tail;
};
inline WZList in_WZ_MOV_List(SCT_SUB_OPT* sub) { return {&sub->sub_opt_work[3], &sub->sub_opt_work[4]}; }
inline WZList in_WZ_JSR_List(SCT_SUB_OPT* sub) { return {&sub->sub_opt_work[5], &sub->sub_opt_work[6]}; }
inline WZList in_WZ_LBL_List(SCT_SUB_OPT* sub) { return {&sub->sub_opt_work[7], &sub->sub_opt_work[8]}; }
inline WZList in_PQ_JSR_List(SCT_SUB_OPT* sub) { return {&sub->sub_opt_work[11], &sub->sub_opt_work[12]}; }
// The range records are the piece's gap records.
inline WZList in_WZ_RNG_List(SCT_SUB_OPT* sub) { return {&sub->sub_opt_gaptopp, &sub->sub_opt_work[14]}; }
inline OFFINF_WZ* in_WZ_Offinf_Head(const SCT_SUB_OPT* sub) {
    return reinterpret_cast<OFFINF_WZ*>(sub->sub_opt_offinftopp);
}
