// The function records of the $iop reader: the functions, function-call,
// recursive-call and deleted-call blocks, and the call graph of the stack
// information file that they build when the stack option is given.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct OBSymbol;

// One call of a function to itself: its offset from the function's start.
struct RECURINF {
    RECURINF* next;
    uint32_t value;
};
// A call the compiler deleted: the callee.  Every deleted call of a caller is
// kept, chained from its calldeltopp.
struct CALLDEL {
    CALLDEL* next;
    CMPosition callee;
};

// sni_child_attribute: 0x8000 no named callee, 0x4000 address reference,
// 0x2000 the callee is a non-definition symbol, 0x1000 a static callee,
// bits 11-10 the function attribute, bits 9-7 the call form.
struct SNI_CHILD {
    SNI_CHILD* sni_child_next_p;
    CMPosition sni_child_fil_pos_p;
    CMPosition sni_child_sym_pos_p;
    uint32_t sni_child_call_offset;
    uint32_t sni_child_outp_nmidx;
    uint32_t sni_child_dcod_nmidx;
    uint16_t sni_child_attribute;
    uint8_t sni_child_reserved[2];
    uint32_t sni_child_call_stack_size;
};
// One per function described while stack information is requested.
struct SNI_OWN {
    SNI_OWN* sni_own_nextp;
    SNI_CHILD* sni_own_child_p;
    CMPosition sni_own_fil_pos_p;
    CMPosition sni_own_sym_pos_p;
    uint32_t sni_own_outp_nmidx;
    uint32_t sni_own_dcod_nmidx;
    uint8_t sni_own_attribute;
    uint8_t sni_own_attribute2;  // bit 7: made from a stack-size entry, then the writer's language bit
    uint8_t sni_own_rtos_info;
    uint8_t sni_own_variable_prm_info;
};

// One instruction of a function that addresses its stack frame.
struct STKACC {
    uint32_t stkacc_offset;  // from the function's start
    uint32_t stkacc_cmdsize;
    int8_t stkacc_chg;
    int8_t stkacc_reg;
    uint8_t stkacc_eainf;
    STKACC* stkacc_nexttblp;
};

// The registers through which a function takes parameters, each with its
// value pairs (kept for the register pass).
struct RPAR_VALUE {
    RPAR_VALUE* next;
    uint32_t first;
    uint32_t second;
};
struct RPAR_REG {
    RPAR_REG* next;
    RPAR_VALUE* values;
    uint8_t reg;
};
// A list read at the cursor (advanced); fitted is cleared when it runs past end.
RPAR_REG* in_Read_Rpar_List(const uint8_t** cursor, const uint8_t* end, bool* fitted);
RPAR_VALUE* in_Read_Rpar_Values(const uint8_t** cursor, const uint8_t* end, bool* fitted);
void in_Free_Rpar_List(void*& list);
int in_Cmplinfv3_RegParameterDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                 const uint8_t* end);
int in_Cmplinfv3_StackSizeDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t* end);
int in_Cmplinfv3_StackAccessDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, uint8_t kind,
                                const uint8_t* start, const uint8_t* end);
void in_Free_Stack_Accesses(PFUNC_OPT* function);
int in_Cmplinfv3_SymFunDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
int in_Cmplinfv3_FunctionCallDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                 const uint8_t* end);
int in_Cmplinfv3_RecurcibCall(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t* end);
int in_Cmplinfv3_CallDeleteDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* end);
void in_Set_Func_Attribute(const OTPassContext& cx, uint16_t flags, OBSymbol* symbol);
void in_Set_Func_Info(uint8_t info, OBSymbol* symbol);
SNI_OWN* in_Make_SNI_OWN(CMPosition symbolPos, const OBSymbol* symbol, uint8_t attribute);
// The call offset is section-relative; the child keeps it from the function's
// start (null after internal error 8022 for an offset before the function).
SNI_CHILD* in_Make_SNI_CHILD(const OTPassContext& cx, CMPosition owner, const OBSymbol* function, CMPosition calleePos,
                             uint16_t attribute, uint32_t callOffset);
// The deleted calls waiting for a caller's function record, taken off the
// waiting list (null when none wait).
SNI_CHILD* in_Take_Pending_Children(INReaderState& reader, const SYM_OPT* caller);
// Counts one call of a function (its record made when missing).
void in_Count_Function_Call(CMPosition symbolPos);

// The stack-information function list, and its release (with the deleted
// calls still waiting for their caller).
SNI_OWN* in_SNI_OWN_Head(const INReaderState& reader);
SNI_OWN* in_SNI_OWN_Tail(const INReaderState& reader);
void in_Append_SNI_OWN(INReaderState& reader, SNI_OWN* own);
// Cuts the list back to a tail (null: emptied), freeing what followed it.
void in_Cut_SNI_OWN_List(INReaderState& reader, SNI_OWN* tail);
void in_Free_SNI_OWN_List(INReaderState& reader);
// The recursive-call and deleted-call chains of a function record.
void in_Free_Function_Records(PFUNC_OPT* function);
