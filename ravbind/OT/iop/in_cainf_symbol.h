// The symbol lookups of the $iop reader and its readers of the symbol and
// variable blocks.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
class OBSectionSub;
struct OBSymbol;

// Search kinds: 1 static, 2 and 6 global falling back to static, 4 the unit's
// own entry without following the link to a definition.
CMPosition in_Search_Symbol(const OTPassContext& cx, CMPosition module, const char* name, int hash, int kind);
CMPosition in_Target_Search_Symbol(const OTPassContext& cx, CMPosition module, const char* name, int kind);
// The function a block of the unit names (search kind as above); a name the
// link does not have forbids the unit's pieces, and the result is null.
CMPosition in_findFunction(const OTPassContext& cx, const OBObjectFile* unit, const char* name, int kind);
// 1 when the symbol may be used as a variable (use 1) or a function (use 2).
int in_Check_Sym_Kind(const OTPassContext& cx, OBSymbol* symbol, int use);
void in_Set_Rgpar_Mismatch(OBSymbol* symbol);
void in_Set_Sym_Attribute(uint16_t flags, bool function, OBSymbol* symbol);
void in_Set_Sym_Size_Info(uint16_t type, OBSymbol* symbol);
void in_Set_Sym_Cmpl_Option(uint8_t option, OBSymbol* symbol);
SNI_VAR* in_Make_SNI_VAR(OBObjectFile* unit, const char* name, CMPosition piecePos, OBSectionSub* piece,
                         CMPosition symbolPos, OBSymbol* symbol, uint8_t attribute, SCT_SUB_OPT* sub);
// The stack-information variable list: append, its ends, cutting it back to
// a tail (null: emptied) and its release.
void in_Append_SNI_VAR(INReaderState& reader, SNI_VAR* v);
SNI_VAR* in_SNI_VAR_Head(const INReaderState& reader);
SNI_VAR* in_SNI_VAR_Tail(const INReaderState& reader);
void in_Cut_SNI_VAR_List(INReaderState& reader, SNI_VAR* tail);
void in_Free_SNI_VAR_List(INReaderState& reader);
// The symbol's optimizer record, made when it has none (null when memory
// runs out).
SYM_OPT* in_makeSymOpt(const OBSymbol* s);
// A new function record whose stack size is not known yet.
PFUNC_OPT* in_makeFunctionRecord();

int in_Cmplinfv3_SymRefDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
int in_Cmplinfv3_SymVarDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
int in_Cmplinfv3_SymVarDefDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                              const uint8_t* end);
int in_Cmplinfv3_kx_abs16_32Dev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                                const uint8_t* end);
