/*
 * The accessors of LIL leaves: the type of a typed node as an ATTR code, the
 * last-use mark of a temporary, the register a leaf is bound to, and the
 * values of constant leaves.
 *
 * Values: the value word of an IMMEDIATE, when two
 * leaves hold the same value, and a hashing key of an IMMEDIATE.  A leaf's
 * value is its 64-bit value word; the word after it (the flag word of an
 * IMMEDIATE, the constant entry of a LIL_CONST) tells apart the kinds whose
 * value is a reference.  t is the 6-bit field of header bits 10 to 15, and a
 * leaf is wide when its field selector (header bits 16 to 20) is 3.  Wide
 * values that differ only in what the 13-bit low part of a split constant
 * absorbs count as equal.  Asking the value of another kind of node is a
 * contradiction of the caller's IL, so it ends the run.
 */
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

int64_t getImmediateValue(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_IMMEDIATE)
        LOGICAL_ERROR(1, "IMMEDIATEノードでない");
    return Lil_ImmediateValue(node);
}

namespace {

bool is_temp(const ILNode* n) { return n && IL_Kind(n) == IL_LIL_TEMP; }
uint32_t temp_marks(const ILNode* n) { return (uint32_t)IL_Word(n, LIL_WORD_TEMP_MARKS); }
void set_temp_marks(ILNode* n, uint32_t m) { IL_SetWord(n, LIL_WORD_TEMP_MARKS, m); }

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

/* --- The type and last-use mark of a leaf ---------------------------------- */

void lilSetNodeAttr(ILNode* node, int32_t attr)
{
    if (!IL_KindTable[IL_Kind(node)].typed)
        return;
    uint32_t attribute = 0;
    uint32_t type_code = 0;
    if (attr != ATTR_VOID && attr != ATTR_STRUCTURE && attr != ATTR_STRING && attr < ATTR_OTHER)
        type_code = (uint32_t)Attr_FromAttrCode(&attribute, attr) & TYPECODE_KIND_MASK;
    if (attr == ATTR_POINTER)
        type_code |= TYPECODE_IS_POINTER;
    if (attr == ATTR_STRUCTURE)
        type_code |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(node, attribute, type_code);
}

int32_t lilGetNodeAttr(const ILNode* node)
{
    if (!node || !IL_KindTable[IL_Kind(node)].typed)
        return ATTR_VOID;
    return Attr_CodeOfType(IL_GetNodeType(node));
}

void lilSetLastUse(ILNode* node)
{
    if (is_temp(node) && !(temp_marks(node) & TEMP_GLOBAL))
        set_temp_marks(node, temp_marks(node) | TEMP_LAST_USE);
}

void lilClearLastUse(ILNode* node)
{
    if (is_temp(node) && !(temp_marks(node) & TEMP_GLOBAL))
        set_temp_marks(node, temp_marks(node) & ~TEMP_LAST_USE);
}

bool lilIsLastUse(const ILNode* node) { return is_temp(node) && (temp_marks(node) & TEMP_LAST_USE); }

/* --- Register fields of leaves --------------------------------------------- */

static bool register_field(int32_t kind, LilField* f)
{
    switch (kind) {
    case IL_LIL_TEMP: *f = LilField{LIL_WORD_TEMP_REG, 0, 14, 0}; return true;
    case IL_LIL_ID: *f = LilField{LIL_WORD_ID_REG, 0, 14, 0}; return true;
    case IL_LIL_CONST: *f = LilField{LIL_WORD_CONST_REG, 0, 14, 0}; return true;
    case IL_BASE_ADDRESS: *f = LilField{LIL_WORD_ID_REG, 0, 14, 0}; return true; /* laid out as a LIL_ID */
    case IL_REG: *f = LilField{1, 10, 14, 0}; return true;
    default: return false;
    }
}

void lilSetNodeRegister(ILNode* node, int32_t reg)
{
    int32_t part = KXREG_PART_WHOLE;
    if (opt_lilgen_kxc_fr_reg_part && reg >= KXREG_FR0 && reg <= KXREG_FR0 + 15) {
        const int32_t k = reg - KXREG_FR0;
        reg = KXREG_DR0 + k / 2;
        part = k & 1;
    } else if (reg == KXREG_SR_T) {
        reg = KXREG_SR;
        part = 0;
    } else if (reg == KXREG_KXSR_S) {
        reg = KXREG_SR;
        part = 1;
    } else if (reg == KXREG_KXSR_CS) {
        reg = KXREG_SR;
        part = 3;
    }
    if (reg == 0)
        part = 0;
    const uint32_t word = ((uint32_t)reg & 0x3FF) | ((uint32_t)part << 10);
    const int32_t kind = IL_Kind(node);
    if (kind == IL_LIL_OPT_ID || kind == IL_LIL_OPT_TEMP) {
        RefPoint* r = RP(node);
        if (!r)
            LOGICAL_ERROR(1, "レジスタを設定できないノード");
        const uint32_t w = (uint32_t)r->SymbolWord;
        if (kind == IL_LIL_OPT_TEMP)
            r->SymbolWord = (w & ~0x1E3FFu) | ((uint32_t)reg & 0x3FF) | ((uint32_t)part << 13);
        else
            r->SymbolWord = (w & ~0x3FFFu) | word;
        return;
    }
    LilField f;
    if (!register_field(kind, &f))
        LOGICAL_ERROR(1, "レジスタを設定できないノード");
    Lil_SetField(node, f, (int32_t)word);
}

/* The register word as it stands, the part of a floating-point pair or of SR
 * included, so that a register named at one leaf can be named at another. */
void lilCopyNodeRegister(ILNode* to, const ILNode* from)
{
    LilField tf, ff;
    if (!register_field(IL_Kind(to), &tf) || !register_field(IL_Kind(from), &ff))
        LOGICAL_ERROR(1, "レジスタを設定できないノード");
    Lil_SetField(to, tf, Lil_GetField(from, ff));
}

int32_t lilGetNodeRegister(const ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    if (kind == IL_LIL_OPT_ID || kind == IL_LIL_OPT_TEMP || kind == IL_OPT_REG)
        return Lil_OptRegNo(node);
    LilField f;
    if (!register_field(kind, &f))
        return 0;
    return Lil_GetField(node, f) & 0x3FF;
}

int32_t lilGetNodeRegisterPart(const ILNode* node)
{
    const int32_t kind = IL_Kind(node);
    if (kind == IL_LIL_OPT_ID || kind == IL_LIL_OPT_TEMP || kind == IL_OPT_REG)
        return Lil_OptRegPart(node);
    LilField f;
    if (!register_field(kind, &f))
        return 0;
    return (Lil_GetField(node, f) >> 10) & 0xF;
}

