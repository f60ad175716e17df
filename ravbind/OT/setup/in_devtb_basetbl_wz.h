// The WZ family's base blocks: every stretch of a compiled code piece
// between two of its offset records that is at least as long as the
// samesize value, outside functions that must not be shared and with the
// data ranges of its function cut out.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct BASEBLK;
struct OBSymbol;
struct PFUNC_OPT;
struct SCT_SUB_OPT;

void in_Make_Basictbl_Other(const OTPassContext& cx);
// The blocks of one piece's record for a samesize value.
void in_Make_Basictbl_Other_Record(const OCLinkTables& tables, SCT_SUB_OPT* record, uint32_t samesize);
// The function of the record's unit that covers the piece offset, or null;
// shared is 0 when that function must not be shared.
CMPosition in_Find_Covering_Data_Symbol(const OCLinkTables& tables, const OBObjectFile* file,
                                        const SCT_SUB_OPT* record, uint32_t offset, uint8_t* forbidden);
void in_Mark_Data_Ranges(const PFUNC_OPT* function, uint32_t functionStart, BASEBLK* block, BASEBLK** last);
void in_Cut_Data_Range(uint32_t start, uint32_t end, BASEBLK* first, BASEBLK** last);
// Forgets the search of in_Find_Covering_Data_Symbol.
void in_Clear_Covering_Data_Symbol(const OCLinkTables& tables);
