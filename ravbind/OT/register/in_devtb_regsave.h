// The register pass's call graph: from the functions' register save and
// restore records it finds recursion, marks the functions whose callers the
// pass does not control, and hands the pass one record per function outside
// a recursion, callees before callers, each with its callers.
#pragma once
#include <cstdint>
#include "OT/setup/ot_passctx.h"

#include "CM/cm_list.h"

struct REGSAVE_INF;
struct OBSymbol;
// The call graph walk's hash and call path, local to in_RegSave_Control.
struct INRegisterWalk;

struct REGOUT_INF;
// One caller of an output record's function.
struct REGCALLER_INF {
    uint32_t call_words[2];  // the call site's words (0 for a deleted callee)
    CMPosition caller;
    REGOUT_INF* caller_out;
    REGCALLER_INF* next;
};
// One function the register pass treats, in call-level order.
struct REGOUT_INF {
    CMPosition symbol;
    uint32_t regs[4];
    uint32_t further[4];
    REGCALLER_INF* callers;
    REGOUT_INF* next;
};

// The output list's head (null when the call nest was too deep); it is also
// kept on the link tables for the register pass (in_RegOut_Head).
REGOUT_INF* in_RegSave_Control(const OTPassContext& cx, REGSAVE_INF* list);
REGOUT_INF* in_RegOut_Head(const OCLinkTables& tables);
void in_Free_RegOut_List(const OCLinkTables& tables);
uint32_t in_INREG_HASHING(const INRegisterWalk& walk, CMPosition symbol);
void in_INREG_Make_Hash(const OTPassContext& cx, INRegisterWalk& walk, REGSAVE_INF* list);
REGSAVE_INF* in_INREG_Search(const INRegisterWalk& walk, CMPosition symbol);
REGOUT_INF* in_Search_RegOut(const OCLinkTables& tables, CMPosition symbol);
REGSAVE_INF* in_reg_loopchk1(const OTPassContext& cx, INRegisterWalk& walk, REGSAVE_INF* list);
uint16_t in_reg_loopchk2(const OTPassContext& cx, INRegisterWalk& walk, CMPosition callee, CMPosition caller);
uint16_t in_Check_Call_Cycle(const OTPassContext& cx, INRegisterWalk& walk, int inclusive);
void in_Mark_Cycle_Range(const INRegisterWalk& walk, uint32_t from, uint32_t to);
void in_Mark_Callees_FathAsm(const REGSAVE_INF* record);
void in_Mark_Recursion(CMPosition symbol);
REGSAVE_INF* in_Set_Call_Levels(const INRegisterWalk& walk, REGSAVE_INF* list);
void in_Make_Caller_Lists(const OCLinkTables& tables, REGSAVE_INF* list);
void in_Check_Fsymbol_Calls(const OCLinkTables& tables);
uint16_t in_isDeleteSymbol(const OBSymbol* symbol);
uint16_t in_isDeletedSymbol(const OBSymbol* symbol);
