// Base blocks of the code pieces (in_devtb_baseblk.cpp) and the KX walk that
// makes them (in_devtb_basetbl_kx.cpp).  Offsets and lengths are from the
// start of the piece.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;
struct BASEBLK;
struct OFFINF_KX;
struct SCT_SUB_OPT;

void in_Make_Basictbl_Control(const OTPassContext& cx);
void in_Separate_Basictbl_All(const OTPassContext& cx);
// Splits the record's block that holds offset strictly inside it.
void in_Split_Baseblk(SCT_SUB_OPT* record, uint32_t offset);
void in_Split_Blocks_At(BASEBLK* list, uint32_t offset, uint32_t length);
// 1, with the list unchanged, when the instruction reaches past the end of
// the block it starts in (the caller forbids the piece); else 0.
int in_Isolate_Inst_Block(BASEBLK* list, uint32_t offset, uint32_t length);
// 1, with the list unchanged, when the range reaches past the last block.
int in_Mark_Range_Blocks(BASEBLK* list, uint32_t offset, uint32_t length);
void in_sameblk_chk(BASEBLK* list);
void in_Free_Baseblks_All(const OTPassContext& cx);

void in_Make_Basictbl_KX(const OTPassContext& cx, CMPosition objFilePos, OBObjectFile* file);
// The operation code of the KX instruction at offset of the code (at most 14
// bytes of it are decoded).
class OBObject;
uint16_t in_Decode_KX_Op(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos, CMPosition sectionSub,
                         uint32_t offset);
void in_lastcode_chk_KX(const OTPassContext& cx, SCT_SUB_OPT* record);
uint16_t in_lastinst_jump_chk_KX(const OTPassContext& cx, SCT_SUB_OPT* record, OFFINF_KX* last);
void in_set_otherchk_KX(const OTPassContext& cx, SCT_SUB_OPT* record);
void in_Clear_OFFINF_KX_Inf(SCT_SUB_OPT* record);

// The first index of an ascending array whose key is at least key, as
// std::lower_bound finds it, searched from the answer to an earlier, smaller
// key: the functions of a piece are visited in ascending order, and the next
// one's first record nearly always lies a few entries on.  A hint past the
// answer (a key that went down) falls back to the whole array.
template <class T, class KeyOf>
size_t in_lowerBoundFrom(const std::vector<T>& items, size_t hint, uint32_t key, KeyOf keyOf) {
    if (hint > items.size() || (hint > 0 && keyOf(items[hint - 1]) >= key)) hint = 0;
    const size_t walk = std::min(items.size(), hint + 8);
    for (size_t i = hint; i < walk; ++i)
        if (keyOf(items[i]) >= key) return i;
    auto at = std::lower_bound(items.begin() + static_cast<std::ptrdiff_t>(walk), items.end(), key,
                               [&](const T& item, uint32_t k) { return keyOf(item) < k; });
    return static_cast<size_t>(at - items.begin());
}
