// The function records of the $iop reader: the functions, function-call,
// recursive-call and deleted-call blocks, and the call graph of the stack
// information file that they build when the stack option is given.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_records_function.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct OBSymbol;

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
