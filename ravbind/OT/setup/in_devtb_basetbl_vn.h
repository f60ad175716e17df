// The VN family's base tables (in_devtb_basetbl_vn.cpp): per function, the
// call and double-label marks of its branches and, for compiled objects, its
// base blocks.  Offsets are from the start of the piece.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct BASEBLK;
struct OBSymbol;
struct OFFINF_VN;
struct SCT_SUB_OPT;
struct SYM_OPT;

void in_Make_Basictbl_VN(const OTPassContext& cx, CMPosition objFilePos, OBObjectFile* file);
// The bytes of a tracked branch (by family, form, width and operand).
uint16_t in_Branch_Size_VN(const OTPassContext& cx, const OFFINF_VN* record);
// The first record at or after start, or null when it lies above end.
OFFINF_VN* in_First_OFFINF_VN_In(const SCT_SUB_OPT* record, uint32_t start, uint32_t end);
// Marks the branch a call of a function, and the function recursive when the
// branch names it.
void in_Set_Funcall_VN(const OTPassContext& cx, CMPosition symbolPos, OBSymbol* symbol, uint32_t place,
                       OFFINF_VN* record);
// The boundaries of one branch in the function [start, end) of the piece's
// record: behind it, and at its target when that lies in the function.
void in_make_funcblks_Control(const OTPassContext& cx, BASEBLK* list, uint32_t start, uint32_t end, uint32_t place,
                              const OFFINF_VN* branch, const SCT_SUB_OPT* record);
void in_Separate_Branch_Blocks(BASEBLK* list, uint32_t size, uint32_t offset, uint32_t target, bool outside);
void in_Separate_Inst_Block_VN(const OTPassContext& cx, const SCT_SUB_OPT* record, BASEBLK* list,
                               const OFFINF_VN* branch);
void in_Mark_Next_Block_VNQ(const OTPassContext& cx, BASEBLK* list, uint32_t offset, uint16_t size,
                            const OFFINF_VN* branch);
// Marks the function's stack accesses; the last block of the list.
BASEBLK* in_make_stkblks(const OCLinkTables& tables, const OBSymbol* symbol, BASEBLK* list);
// Marks a protected function's blocks and merges them into the record's.
void in_Merge_Funcblks(const OTPassContext& cx, const SYM_OPT* record, SCT_SUB_OPT* piece, BASEBLK* list,
                       BASEBLK* last);
