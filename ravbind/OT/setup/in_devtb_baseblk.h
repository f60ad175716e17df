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
// bytes of it are decoded), 0 when no decoder is registered.  The codec
// registers its decoder as the program starts, so that the set-up, on which
// the codec stands, calls no layer above it; the registration gives back the
// decoder it replaces.
class OBObject;
using INKxOperationDecoder = uint16_t (*)(const OTPassContext& cx, const OBObject* code, CMPosition objFilePos,
                                          CMPosition sectionSub, uint32_t offset);
INKxOperationDecoder in_registerKxOperationDecoder(INKxOperationDecoder decode);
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

// The first item of a chain, in the chain's order, whose key is at least the
// key asked, for the functions of a piece in turn (the records and the blocks
// each function's check starts at).  The functions come in ascending order
// nearly always: each answer is then found by walking on from the last one,
// as every item before it has a smaller key.  Only a key below the last one
// asked takes a copy of the chain for a search from the head (a walk from the
// head for every such function would be quadratic in the functions of a
// piece), made once, at the size given, and held only while its finder
// lives; a chain out of order is walked from its head for such a key, as the
// copy's search would not hold there.
template <class T, T* T::*Next, uint32_t T::*Key>
class INChainFinder {
public:
    INChainFinder(T* head, size_t expected) : m_head(head), m_last(head), m_expected(expected) {}
    // Whether the keys of the chain never fall: one walk, made when first asked.
    bool ascends() {
        if (m_order == Order::Unknown) {
            m_order = Order::Ascending;
            for (const T* t = m_head; t && t->*Next; t = t->*Next)
                if (t->*Key > (t->*Next)->*Key) {
                    m_order = Order::Falling;
                    break;
                }
        }
        return m_order == Order::Ascending;
    }
    T* first(uint32_t key) {
        T* t = m_last;
        if (m_asked && key < m_lastKey) {
            if (ascends()) {
                if (!m_copied) {
                    m_items.reserve(m_expected);
                    for (T* c = m_head; c; c = c->*Next) m_items.push_back(c);
                    m_copied = true;
                }
                const size_t at = in_lowerBoundFrom(m_items, 0, key, [](const T* c) { return c->*Key; });
                t = at == m_items.size() ? nullptr : m_items[at];
            } else {
                t = m_head;
            }
        }
        while (t && t->*Key < key) t = t->*Next;
        m_asked = true;
        m_lastKey = key;
        m_last = t;
        return t;
    }
    // Whether a key below an earlier one made the copy.
    bool copied() const { return m_copied; }

private:
    enum class Order : uint8_t { Unknown, Ascending, Falling };
    T* m_head;
    T* m_last;
    size_t m_expected;
    std::vector<T*> m_items;
    uint32_t m_lastKey = 0;
    bool m_asked = false;
    bool m_copied = false;
    Order m_order = Order::Unknown;
};
