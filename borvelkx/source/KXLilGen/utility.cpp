/*
 * Constants, immediates and reference points of new nodes.
 *
 * LIL carries a constant either as an IMMEDIATE, whose value sits in the node,
 * or as a LIL_CONST, which names a dictionary constant in a literal pool.  With
 * not_use_integral_const (the default) integer constants are never LIL_CONSTs:
 * each is loaded once into a global temporary from an IMMEDIATE and the
 * literal pool is left to pseudo-code generation.  The reference-point helpers
 * give every new memory access the data-flow reference that the low-level
 * optimizer relies on; they make nothing when the function is not optimized.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"

/* --- Range tests ------------------------------------------------------------- */

bool lilIsInBitRange(int32_t value, int32_t bits, bool is_unsigned)
{
    if (bits < 1 || bits > 32)
        return false;
    const int64_t v = value;
    if (is_unsigned)
        return v >= 0 && v <= (int64_t)((1ull << bits) - 1);
    return v >= -(int64_t)(1ull << (bits - 1)) && v <= (int64_t)(1ull << (bits - 1)) - 1;
}

bool lilIsImm8(int32_t value, bool is_unsigned)
{
    return is_unsigned ? (value >= 0 && value <= 255) : (value >= -128 && value <= 127);
}

/* --- Queries on constant nodes ---------------------------------------------- */

static const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, IL_WORD_SYMBOL); }

static bool is_int_const(const ILNode* n)
{
    return lilIsConstNode(n) && Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_INTEGER && csym_of(n);
}

bool lilIsConstNode(const ILNode* n) { return n && (IL_Kind(n) == IL_CONST || IL_Kind(n) == IL_LIL_CONST); }

bool lilIsPlainIntConst(const ILNode* n)
{
    if (!is_int_const(n))
        return false;
    return IL_Kind(n) == IL_CONST || !(IL_Word(n, LIL_WORD_CONST_MARKS) & CONST_SP_OFFSET);
}

bool lilIsPlainImmediate(const ILNode* n)
{
    return n && IL_Kind(n) == IL_IMMEDIATE && ((IL_Header(n) >> 10) & 0x1F) == 0 &&
           !(IL_Word(n, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET);
}

bool IsLilConstOrImmediate(const ILNode* n) { return n && (IL_Kind(n) == IL_LIL_CONST || IL_Kind(n) == IL_IMMEDIATE); }

bool lilGetIntConstValue(const ILNode* n, int32_t* value)
{
    if (!is_int_const(n))
        return false;
    const Csym* c = csym_of(n);
    const uint32_t low = Csym_Low(c);
    const int32_t attr = lilGetNodeAttr(n);
    switch (c->ByteSize) {
    case 1: *value = attr == ATTR_SIGNED_INT_1 ? (int32_t)(int8_t)low : (int32_t)(low & 0xFF); return true;
    case 2: *value = attr == ATTR_SIGNED_INT_2 ? (int32_t)(int16_t)low : (int32_t)(low & 0xFFFF); return true;
    case 4: *value = (int32_t)low; return true;
    default: return false;
    }
}

bool lilGetImmediateValue(const ILNode* n, int32_t* value)
{
    if (!lilIsPlainImmediate(n))
        return false;
    *value = (int32_t)(uint32_t)IL_Word(n, LIL_WORD_IMMEDIATE_VALUE);
    return true;
}

int32_t lilGetSignedIntConst(const ILNode* n)
{
    if (!lilIsConstNode(n))
        LOGICAL_ERROR(1, "定数ノードでない");
    if (!is_int_const(n))
        LOGICAL_ERROR(1, "整数型でない");
    const Csym* c = csym_of(n);
    const uint32_t low = Csym_Low(c);
    const bool is_signed = (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0;
    switch (c->ByteSize) {
    case 1: return is_signed ? (int32_t)(int8_t)low : (int32_t)(low & 0xFF);
    case 2: return is_signed ? (int32_t)(int16_t)low : (int32_t)(low & 0xFFFF);
    case 4:
    case 8: return (int32_t)low;
    default: LOGICAL_ERROR(1, "定数のサイズがおかしい");
    }
}

/* --- Builders ----------------------------------------------------------------- */

ILNode* lilMakeImmediate(uint32_t low, uint32_t high)
{
    ILNode* n = IL_NewNode(IL_IMMEDIATE);
    IL_SetWord(n, LIL_WORD_IMMEDIATE_VALUE, (uintptr_t)(((uint64_t)high << 32) | low));
    return n;
}

ILNode* lilMakeLilConst(uint32_t low, uint32_t high, int32_t attr)
{
    switch (attr) {
    case ATTR_POINTER: attr = opt_lilgen_64bit ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4; break;
    case ATTR_SIGNED_INT_1: case ATTR_SIGNED_INT_2: attr = ATTR_SIGNED_INT_4; break;
    case ATTR_UNSIGNED_INT_1: case ATTR_UNSIGNED_INT_2: attr = ATTR_UNSIGNED_INT_4; break;
    default: break;
    }
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, attr);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupIntConst(attr, low, high));
    /* The literal location of the constant is given by the location counters of
     * storage allocation once they run after this phase; until then the pool
     * entry is placed by pseudo-code generation. */
    return n;
}

ILNode* lilMakeConstNode(uint32_t low, uint32_t high, int32_t attr)
{
    if (opt_lilgen_not_use_integral_const) {
        ILNode* ignored = nullptr;
        ILNode* t = lilMakeNode(IL_LOAD_CONSTANT, lilMakeImmediate(low, high), nullptr, attr, &ignored,
                                CONTEXT_GLOBAL_TEMP);
        return lilCopyOperand(t);
    }
    if (opt_lilgen_kxc_exp_attribute) {
        ILNode* n = IL_NewNode(IL_LIL_CONST);
        lilSetNodeAttr(n, attr);
        IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupIntConst(attr, low, high));
        return n;
    }
    return lilMakeLilConst(low, high, attr);
}

ILNode* lilMakeIntOperand(int32_t value, int32_t attr)
{
    if (opt_lilgen_not_use_integral_const || value == 0)
        return lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31));
    return lilMakeConstNode((uint32_t)value, (uint32_t)(value >> 31), attr);
}

ILNode* lilMakeAddressConst(DictSymbol* symbol, uint32_t low, uint32_t /*high*/)
{
    ILNode* n = IL_NewNode(IL_LIL_CONST);
    lilSetNodeAttr(n, ATTR_POINTER);
    IL_SetWordPtr(n, LIL_WORD_CONST_CSYM, Dict_LookupIntConstAlt(symbol, (int32_t)low));
    return n;
}

/* --- Reference points ---------------------------------------------------------- */

void lilMakeLilIdOf(Result* out, ILNode* leaf)
{
    *out = Result{};
    if (IL_Kind(leaf) == IL_OPT_ID) {
        out->part[0] = Convert_Ref_Node_To_LIL(leaf);
        return;
    }
    ILNode* n = IL_NewNode(IL_LIL_ID);
    const TypePair t = IL_GetNodeType(leaf);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetWordPtr(n, LIL_WORD_ID_SYMBOL, IL_WordPtr<DictSymbol>(leaf, IL_WORD_SYMBOL));
    out->part[0] = n;
}

ILNode* lilNewStackRefPoint(int32_t offset, int32_t attr)
{
    if (!opt_back_is_optimize)
        return nullptr;
    ILNode* scratch = lilGetScratchTypeNode();
    lilSetNodeAttr(scratch, attr);
    return Make_Ref_Node_Of_Stack_Object(0, 0, offset, IL_GetNodeType(scratch));
}

ILNode* lilNewRefPoint(void)
{
    return Make_Ref_Node_Of_Object(Dflow_Sentinels[SENT_ANY_OBJECT], REF_DEFINE_AND_USE);
}

bool lilIsSameLocation(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return !a && !b;
    if (IL_KindTable[IL_Kind(a)].typed) {
        const int32_t attr = lilGetNodeAttr(a);
        if (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8)
            return false;
    }
    if (IL_Kind(a) != IL_Kind(b))
        return false;
    switch (IL_Kind(a)) {
    case IL_ARRAY_BASE:
    case IL_ID:
    case IL_LIL_ID: return IL_Word(a, IL_WORD_SYMBOL) == IL_Word(b, IL_WORD_SYMBOL);
    case IL_TEMP: return IL_Word32(a, IL_WORD_TEMP) == IL_Word32(b, IL_WORD_TEMP);
    case IL_LIL_TEMP: return lilTempNumber(a) == lilTempNumber(b);
    case IL_OPT_ID:
    case IL_LIL_OPT_ID:
    case IL_OPT_TEMP:
    case IL_LIL_OPT_TEMP: return RP(a) && RP(b) && RP(a)->Object == RP(b)->Object;
    case IL_BYTE_INDEX:
    case IL_INDIRECT:
        if (IL_Word(a, IL_WORD_BYTE) != IL_Word(b, IL_WORD_BYTE) || IL_Word(a, 3) != IL_Word(b, 3))
            return false;
        if (lilGetNodeAttr(a) != lilGetNodeAttr(b))
            return false;
        return lilIsSameLocation(IL_Op(a, 1), IL_Op(b, 1)) && lilIsSameLocation(IL_Op(a, 2), IL_Op(b, 2)) &&
               lilIsSameLocation(IL_Op(a, 3), IL_Op(b, 3));
    default: return false;
    }
}

bool lilHasVolatileReference(const ILNode* n)
{
    if (!n || opt_lilgen_kxc_volatile_opt)
        return false;
    const int32_t k = IL_Kind(n);
    if (k == IL_OPT_ID || k == IL_OPT_TEMP || k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP || k == IL_OPT_REG) {
        if (RP(n) && RP(n)->Object && RP(n)->Object->AnalysisLevel == UNOPTIMIZABLE)
            return true;
    }
    if (IL_KindTable[k].typed && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE))
        return true;
    switch (IL_Shape(n)) {
    case IL_SHAPE_LEAF: return false;
    case IL_SHAPE_UNARY: return lilHasVolatileReference(IL_Op(n, 1));
    case IL_SHAPE_BINARY: return lilHasVolatileReference(IL_Op(n, 1)) || lilHasVolatileReference(IL_Op(n, 2));
    case IL_SHAPE_TERNARY:
        return lilHasVolatileReference(IL_Op(n, 1)) || lilHasVolatileReference(IL_Op(n, 2)) ||
               lilHasVolatileReference(IL_Op(n, 3));
    case IL_SHAPE_LIST:
        for (ILNode* l = IL_ListFirst(n); l; l = IL_NextElement(l))
            if (lilHasVolatileReference(l))
                return true;
        return false;
    default: LOGICAL_ERROR(1, "子供の数がおかしい");
    }
}

void lilNewRefPointFor(ILNode* call_ref, Object* object, int32_t kind)
{
    if (!call_ref || !object || !RP(call_ref))
        return;
    ILNode* dummy = Make_Dummy_Ref_Node_For_Call(nullptr, object, kind);
    if (!dummy || !RP(dummy))
        return;
    RP(dummy)->NextRef = RP(call_ref)->NextRef;
    RP(call_ref)->NextRef = dummy;
}

ILNode* lilSplitRefPoint(ILNode* ref, int32_t part_size, int32_t index, int32_t attr)
{
    if (!ref)
        return nullptr;
    if (IL_Kind(ref) == IL_PAIR)
        LOGICAL_ERROR(1, "ペア参照点の分割参照点は作成できない");
    return Split_RefPoint(ref, part_size, index, attr);
}

ILNode* lilSplitConstRefPoint(ILNode* ref, int32_t size, int32_t offset, int32_t attr)
{
    if (!ref)
        return nullptr;
    if (IL_Kind(ref) == IL_PAIR)
        LOGICAL_ERROR(1, "ペア参照点の分割参照点は作成できない");
    return Split_RefPoint_At_Offset(ref, size, offset, attr);
}
