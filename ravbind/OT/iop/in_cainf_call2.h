// The second form of the function-call block: each function's stack size and
// calls, and with the stack option the call graph of the stack information:
// SNI_OWN and SNI_CHILD records, or for the PQ family the owner and call
// lists.  Calls of operating-system services name symbols that the linker
// makes in its module of generated symbols.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

// One PQ function with its calls and callers (lists of PQ_CALL).
struct PQ_OWN {
    CMPosition pq_own_fil_pos;
    CMPosition pq_own_sym_pos;
    uint32_t pq_own_stack_size;
    // The stack information's name, second name and module name indexes.
    uint32_t pq_own_work[3];
    CMList pq_own_calls;
    CMList pq_own_callers;
    uint8_t pq_own_flags;
    uint8_t pq_own_reserved;  // the second attribute of the stack information
    uint8_t pq_own_kind;
    uint8_t pq_own_variable_prm;
};
// One PQ call.
struct PQ_CALL {
    CMPosition pq_call_fil_pos;
    CMPosition pq_call_sym_pos;
    uint32_t pq_call_stack_size;
    // The stack information's callee name, second name and module indexes.
    uint32_t pq_call_work[3];
    PQ_OWN* pq_call_owner;
    uint32_t pq_call_offset;
    uint16_t pq_call_attribute;
    uint32_t pq_call_work2;  // the call record's sequence number in the stack information
};

// The call graph's record types and the two appends of their global lists.
// FcallFuncList::append makes a function node with the three words, both of
// its lists empty but for the call records given (the first one made by the
// function, the second one made to it), and appends it to the node list;
// FcallCallList::append makes a call record with its ten fields and appends
// it to the call list.  Both give the list position, or null: 3320 when the
// record cannot be made, no message when the list has no node left.
using FCALL_FUNC = PQ_OWN;
using FCALL_CALL = PQ_CALL;
struct FcallFuncList {
    static CMPosition append(INReaderState& reader, FCALL_CALL* made, FCALL_CALL* received, CMPosition module,
                             CMPosition symbol, uint32_t stackSize, uint8_t flags, uint8_t attribute2, uint8_t kind,
                             uint8_t bit3, uint32_t word1, uint32_t word2, uint32_t word3);
};
struct FcallCallList {
    static CMPosition append(INReaderState& reader, FCALL_FUNC* caller, CMPosition module, CMPosition symbol,
                             uint32_t offset, uint32_t stackSize, uint16_t attribute, uint32_t word1, uint32_t word2,
                             uint32_t word3, uint32_t word4);
};

// Appended to the link's owner list; null after 3320.
PQ_OWN* oc_PQ_Own_Add(INReaderState& reader, CMPosition unit, CMPosition symbol, uint32_t stackSize, uint8_t flags,
                      uint8_t kind, uint8_t variable);
PQ_CALL* oc_PQ_Call_Add(INReaderState& reader, PQ_OWN* owner, CMPosition unit, CMPosition symbol, uint32_t offset,
                        uint32_t stackSize, uint16_t attribute);
const CMPoolList& oc_PQ_Owners(const INReaderState& reader);
const CMPoolList& oc_PQ_Calls(const INReaderState& reader);
// The two function-call information lists: each owner's call and caller
// lists and the owner, then the owner list; the calls, then their list.
void in_Free_Call_Information_Lists(INReaderState& reader);
// Empties both lists as above, the kind-7 and the parameter-function lists,
// and forgets the generated services' module.
void oc_PQ_Free_Lists(INReaderState& reader);

// The calls of kind 7, one SNI_CHILD each, in reading order.
struct SNI_KIND7 {
    SNI_KIND7* next;
    SNI_CHILD* child;
};
SNI_KIND7* in_Kind7_Children(const INReaderState& reader);
void in_Free_Kind7_List(INReaderState& reader);

// Frees every record; the list is empty after.
void in_Free_OSParam_List(INReaderState& reader);

int in_Cmplinfv5_FunctionCall2Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                  const uint8_t* end);
int in_FunctionCall2_Redeclare(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                               const uint8_t* record);
// The generated symbol of an operating-system service (call kind 1), made on
// first use; null for another kind, without a name, or after 3203.
CMPosition in_Make_OSCall_Symbol(const OTPassContext& cx, const char* name, uint8_t callKind);
