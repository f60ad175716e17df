/*
 * LIL constant identity.  A leaf's value is its 64-bit value word; the word
 * after it (the flag word of an IMMEDIATE, the constant entry of a LIL_CONST)
 * tells apart the kinds whose value is a reference.  t is the 6-bit field of
 * header bits 10 to 15, and a leaf is wide when its field selector (header
 * bits 16 to 20) is 3.
 */
#include "KXLOPT/REDUCE/lil_const_identity.h"

#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_lil_fields.h"

namespace {

constexpr int VALUE_WORD = LIL_WORD_IMMEDIATE_VALUE;
constexpr int AFTER_VALUE_WORD = LIL_WORD_IMMEDIATE_VALUE + 1;

int64_t value_of(const ILNode* n) { return (int64_t)IL_Word(n, VALUE_WORD); }
uintptr_t after_value(const ILNode* n) { return IL_Word(n, AFTER_VALUE_WORD); }
uint32_t t_of(const ILNode* n) { return (IL_Header(n) >> 10) & 0x3Fu; }
bool is_wide(const ILNode* n) { return ((IL_Header(n) >> 16) & 0x1Fu) == 3; }

/* The rounding of a split constant's high part. */
int64_t high_part(int64_t v) { return (int64_t)((uint64_t)v + 4096u) >> 13; }
/* The same for the t-0 form, compared below bit 60. */
uint64_t t0_high_part(int64_t v) { return (uint64_t)(((v >> 13) & 1) + (v >> 14)) & ((1ull << 61) - 1); }

} // namespace

bool isSameLilNode(const ILNode* a, const ILNode* b)
{
    constexpr uint32_t compared = 0x3FFFu << 10; /* header bits 10 to 23 */
    if ((IL_Header(a) & compared) != (IL_Header(b) & compared))
        return false;
    const int64_t va = value_of(a);
    const int64_t vb = value_of(b);
    const bool wide = is_wide(a);
    switch (t_of(a)) {
    case 7:
        if (wide)
            return high_part(va) == high_part(vb) && after_value(a) == after_value(b);
        return va == vb && after_value(a) == after_value(b);
    case 8:
    case 9:
        return after_value(a) == after_value(b);
    case 22:
        return after_value(a) == after_value(b) && va == vb;
    case 0:
        return wide ? t0_high_part(va) == t0_high_part(vb) : va == vb;
    default:
        return wide ? high_part(va) == high_part(vb) : va == vb;
    }
}

uint32_t ImmediateKey(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE)
        LOGICAL_ERROR(1, "IMMEDIATEノードでない");
    const int64_t v = value_of(n);
    const uint32_t low = (uint32_t)(uint64_t)v;
    int32_t t = (int32_t)t_of(n);
    if (t & 0x20)
        t -= 0x40;
    if (t == 0)
        return is_wide(n) ? (uint32_t)(((v >> 13) & 1) + (int64_t)(uint32_t)(uint64_t)(v >> 14)) * 8u : low;
    if (t == 7 || t == 8 || t == 9)
        return (uint32_t)after_value(n);
    return is_wide(n) ? (low + 4096u) & ~0x1FFFu : low;
}
