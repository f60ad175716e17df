/*
 * Operand tests and register extension.  Leaves are compared by what they
 * denote: registers by number (not part), variables through their alias links
 * and, for two members of one aggregate, by the overlap of their bytes.
 */
#include "KXPseudoGen/pg_operand.h"

#include <cmath>
#include <cstring>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#define PG_OPERAND_SOURCE "KXPseudoGen/pseudo_operand"

enum : uint32_t { SYM_MEMBER = 0x3000000u };
enum { STORAGE_ALIAS = 7 };

[[noreturn]] static void OperandError(const char* text)
{
    LogicalError(PG_OPERAND_SOURCE, __LINE__, 1, text, nullptr);
}

static int32_t StorageKind(const DictSymbol* s) { return Sym_Kind(s); }

static const DictSymbol* Resolved(const DictSymbol* s)
{
    for (int guard = 0; s && StorageKind(s) == STORAGE_ALIAS && s->BaseSymbol && guard < 1000; ++guard)
        s = s->BaseSymbol;
    return s;
}

static bool IsMember(const DictSymbol* s) { return s && (s->TypeInfo & SYM_MEMBER) != 0; }

int32_t PGLeafSize(const ILNode* node)
{
    const uint32_t attribute = (uint32_t)IL_Word(node, IL_WORD_ATTRIBUTE);
    switch (Lil_TypeKind(node)) {
    case ATTR_KIND_INTEGER:
        return Attr_IntByteSize(attribute);
    case ATTR_KIND_FLOAT:
        switch (Attr_FloatClass(attribute)) {
        case 0: return 4;
        case 1: return 8;
        default: OperandError("invalid float size of a leaf");
        }
    default:
        OperandError("invalid type of a leaf");
    }
}

static int32_t SameVariable(const ILNode* a, const ILNode* b)
{
    const DictSymbol* sa0 = IL_WordPtr<DictSymbol>(a, IL_WORD_SYMBOL);
    const DictSymbol* sb0 = IL_WordPtr<DictSymbol>(b, IL_WORD_SYMBOL);
    const DictSymbol* sa = Resolved(sa0);
    const DictSymbol* sb = Resolved(sb0);
    if (!(IsMember(sa) && IsMember(sb)))
        return sa == sb ? 1 : 0;
    const DictSymbol* oa = Resolved(sa->Parent);
    const DictSymbol* ob = Resolved(sb->Parent);
    while (oa != ob) {
        const bool up_a = IsMember(oa), up_b = IsMember(ob);
        if (!up_a && !up_b)
            return 0;
        if (up_a) oa = Resolved(oa->Parent);
        if (up_b) ob = Resolved(ob->Parent);
    }
    const int32_t offa = sa0->Location, offb = sb0->Location;
    const int32_t sizea = PGLeafSize(a), sizeb = PGLeafSize(b);
    return offa > offb ? (offa < offb + sizeb ? 1 : 0) : (offa + sizea > offb ? 1 : 0);
}

int32_t PGIsSameLeaf(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return 0;
    switch (IL_Kind(a)) {
    case IL_BASE_ADDRESS:
    case IL_LIL_CONST:
        return IL_Word(a, IL_WORD_SYMBOL) == IL_Word(b, IL_WORD_SYMBOL) ? 1 : 0;
    case IL_LIL_TEMP:
        return IL_Word32(a, IL_WORD_LIL_TEMP) == IL_Word32(b, IL_WORD_LIL_TEMP) ? 1 : 0;
    case IL_REG:
        return Lil_GetField(a, LF_RegNo) == Lil_GetField(b, LF_RegNo) ? 1 : 0;
    case IL_OPT_REG:
        return Lil_OptRegNo(a) == Lil_OptRegNo(b) ? 1 : 0;
    case IL_IMMEDIATE:
        return Lil_ImmediateValue(a) == Lil_ImmediateValue(b) ? 1 : 0;
    case IL_LIL_ID:
    case IL_LIL_OPT_ID:
        return SameVariable(a, b);
    default:
        OperandError("a compared node is not a leaf");
    }
}

int32_t PGIsZeroConst(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIL_CONST)
        OperandError("a zero test of a node that is not a LIL_CONST");
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    const uint32_t attribute = (uint32_t)IL_Word(node, IL_WORD_ATTRIBUTE);
    switch (Lil_TypeKind(node)) {
    case ATTR_KIND_INTEGER:
        switch (Attr_IntByteSize(attribute)) {
        case 1: return c->ConstValue[0] == 0 ? 1 : 0;
        case 2: { uint16_t v; std::memcpy(&v, c->ConstValue, 2); return v == 0 ? 1 : 0; }
        case 4: { uint32_t v; std::memcpy(&v, c->ConstValue, 4); return v == 0 ? 1 : 0; }
        default: OperandError("invalid integer size of a constant");
        }
    case ATTR_KIND_FLOAT:
        switch (Attr_FloatClass(attribute)) {
        case 0: { float v; std::memcpy(&v, c->ConstValue, 4); return std::isfinite(v) && v == 0.0f ? 1 : 0; }
        case 1: { double v; std::memcpy(&v, c->ConstValue, 8); return std::isfinite(v) && v == 0.0 ? 1 : 0; }
        default: OperandError("invalid float size of a constant");
        }
    default:
        OperandError("invalid type of a constant");
    }
}

void PGExtendSign(int32_t reg, int32_t kind)
{
    static const uint32_t codes[5] = {0, KXEXTSB, KXEXTUB, KXEXTSW, KXEXTUW};
    if (kind == 5 || kind == 6)
        OperandError("the type to extend has 4 bytes or more");
    if (kind < 1 || kind > 4)
        return;
    PsOperand from, to;
    PS_emit(codes[kind], 0, PS_opnd_reg(&from, (uint32_t)reg), PS_opnd_reg(&to, (uint32_t)reg));
}

void PGExtendOnFree(int32_t t1, int32_t t2, int32_t reg)
{
    if (opt_pseudo_mode64bit || opt_pseudo_use_64bit_inst)
        return;
    if (t1 < 0 || t1 > 7 || t2 < 0 || t2 > 7)
        OperandError("the type to convert is not an integer type");
    int32_t kind = 0;
    if (t1 == 0 || t2 == 0)
        kind = 0;
    else if (t2 >= 1 && t2 <= 4 && t2 != t1)
        kind = t2;
    else if ((t2 == 5 || t2 == 6) && t1 >= 1 && t1 <= 4)
        kind = t1;
    PGExtendSign(reg, kind);
}

int32_t pgResolveMemberAlias(int32_t reg, int32_t, const ILNode*, int32_t) { return reg; }

int32_t PGIsImmS28(PGImmediate v) { return v.value >= -134217728 && v.value <= 134217727; }
int32_t PGIsImmU12(PGImmediate v) { return v.value >= 0 && v.value <= 4095; }
int32_t PGIsImmS8(PGImmediate v) { return v.value >= -128 && v.value <= 127; }
int32_t PGIsImmU8(PGImmediate v) { return v.value >= 0 && v.value <= 255; }
int32_t PGIsImmPM32(PGImmediate v) { return v.value >= -32 && v.value <= 32; }
int32_t PGIsImmPM16(PGImmediate v) { return v.value >= -16 && v.value <= 16; }
int32_t PGIsBitNo3(PGImmediate v) { return v.value >= 0 && v.value <= 7; }
int32_t PGIsS8(int32_t v) { return v >= -128 && v <= 127; }
int32_t PGIsDisp4Scaled(int32_t d, int32_t n) { return d >= 0 && (int64_t)d < 16LL * n; }
int32_t PGIsDisp8Scaled(int32_t d, int32_t n) { return d >= 0 && (int64_t)d < 256LL * n; }
int32_t PGIsDisp12Scaled(int32_t d, int32_t n)
{
    if (n <= 0 || d % n != 0)
        OperandError("a displacement that is not a multiple of its width");
    return d >= 0 && d / n <= 4095;
}

PGImmediate PGImmediateValue(const ILNode* node)
{
    PGImmediate r = {};
    r.field_selector = Lil_GetField(node, LF_FieldSelector);
    r.value = (int32_t)Lil_ImmediateValue(node);
    r.revise = Lil_GetField(node, LF_NeedRevise);
    if (opt_pseudo_pseudo_adjust_stack && Lil_GetField(node, LF_ImmediateIsOffsetFromSP))
        OperandError("a stack offset in an immediate while the emitter keeps stack offsets");
    const intptr_t w1 = (intptr_t)IL_Word(node, 4);
    const intptr_t w2 = (intptr_t)IL_Word(node, 5);
    const int32_t kind = Lil_GetField(node, LF_KindOfImmediate);
    switch (kind) {
    case 0: case 7: break;
    case 1: case 2: case 3: case 4: case 5: r.sub_kind = kind; break;
    case 10: r.sub_kind = 7; break;
    case 11: r.sub_kind = 6; break;
    case 12: r.sub_kind = 8; break;
    case 8: r.operand_kind = 4; r.first_label = PGLabelOf((int32_t)w1); break;
    case 9: r.operand_kind = 3; r.second_value = w1; break;
    case 14: case 15: case 16:
        r.operand_kind = 6;
        r.sub_kind = kind == 14 ? 5 : kind == 15 ? 7 : 6;
        r.second_label = PGLabelOf((int32_t)w2);
        break;
    case 17:
        r.operand_kind = 5;
        r.first_label = PGLabelOf((int32_t)w1);
        r.second_label = PGLabelOf((int32_t)w2);
        break;
    case 19: case 20: case 21:
        r.operand_kind = 7;
        r.sub_kind = kind == 19 ? 5 : kind == 20 ? 7 : 6;
        r.second_label = PGLabelOf((int32_t)w2);
        break;
    case 22: r.operand_kind = 8; r.second_value = w1; break;
    default:
        OperandError("invalid kind of immediate");
    }
    return r;
}

int32_t PGIsMemberSymbol(const DictSymbol* symbol) { return IsMember(symbol) ? 1 : 0; }

DictSymbol* PGOuterAggregateOf(const DictSymbol* member)
{
    DictSymbol* owner = member ? member->Parent : nullptr;
    while (owner && IsMember(owner))
        owner = owner->Parent;
    return owner;
}
