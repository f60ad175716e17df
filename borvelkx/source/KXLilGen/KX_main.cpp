/*
 * The dispatch of expression lowering: every MIL expression becomes LIL
 * through lilGenExpr, which hands each kind to its handler: leaves, names
 * and loads, the additive, bitwise, shift, multiplicative and remainder
 * operators, comparisons, conversions, absolute value, maximum, minimum,
 * square root, the 64-bit operations and calls.  The builtins and the kinds
 * not built yet end as an internal error that names the node, so that a
 * compilation that needs one never passes for a success.
 */
#include <cstdio>

#include "BackMain/logical_error.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/il_make.h"

[[noreturn]] static void not_built(const ILNode* node)
{
    LogicalErrorf(__FILE__, __LINE__, 1, "LIL generation of %s is not available yet", IL_KindName(IL_Kind(node)));
}


MemOperand lilGenMemOperand(ILNode* address, EvalContext context)
{
    MemOperand m = {};
    const int32_t k = IL_Kind(address);
    if (k == IL_TEMP || k == IL_OPT_TEMP) {
        Result r;
        lilGenTempNode(&r, address);
        m.base = r.part[0];
        return m;
    }
    if (k != IL_ID && k != IL_OPT_ID)
        return lilGenName(address, context | CONTEXT_STORAGE);
    DictSymbol* s = lilGetSymbolOfIdNode(address);
    const int32_t attr = lilGetExprAttrCode(address);
    if (!(context & CONTEXT_STORAGE) && lilIsRegisterVariable(s) && !lilNeedsMemoryAccess(address)) {
        Result r;
        lilMakeLilIdOf(&r, address);
        m.base = r.part[0];
        return m;
    }
    /* a structure, or a block of bytes of no scalar type: its size is the symbol's */
    const bool block = lilGetTypeCategory(attr) == CAT_AGGREGATE || attr == ATTR_VOID || attr >= ATTR_OTHER;
    const int32_t size = block ? s->ByteOrBitSize : lilGetTypeSize(attr);
    const uint32_t packed = lilIsPackedSymbol(s) ? (uint32_t)MEMOP_PACKED : 0u;
    m.flags = MEMOP_IN_MEMORY | packed;
    if (lilIsParamByAddress(s)) {
        /* the caller passed the object's address (a result area, say): the
         * slot holds the pointer, the access goes through it */
        MemOperand slot = {};
        lilMakeStackOperand(&slot, s->Location, ATTR_POINTER);
        if (lilIsStackParameter(s))
            Lil_SetField(slot.offset, LF_NeedRevise, 2);
        m.base = lilGenLoad(slot, ATTR_POINTER, CONTEXT_DEFAULT).part[0];
        m.offset = lilMakeImmediate(0, 0);
        m.size = (uintptr_t)size;
        if (opt_back_is_optimize)
            m.ref = (IL_Kind(address) == IL_OPT_ID && RP(address)) ? Convert_Ref_Node_To_LIL(address) : lilNewRefPoint();
        return m;
    }
    if (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER || Sym_Kind(s) == KIND_PARAMETER) {
        /* a frame slot, relative to the stack pointer */
        lilAllocFrameSlotOnUse(s);
        lilMakeStackOperand(&m, s->Location + lilStackedValueShift(s), attr);
        m.flags |= packed;
        if (lilIsStackParameter(s))
            Lil_SetField(m.offset, LF_NeedRevise, 2);
        m.size = (uintptr_t)size;
        if (block)
            m.ref = lilNewStackRefPointOfSize(s->Location, size);
        return m;
    }
    /* a variable of #pragma gbr_base or gbr_base1 is stored from GBR, as it is
     * loaded; an integer member of one, by the mark of the variable that
     * holds it (a wider or floating member is stored through its address) */
    const DictSymbol* whole = s;
    while (whole && (Sym_Is(whole, TI_IS_STRUCT_MEMBER) || Sym_Is(whole, TI_IS_UNION_MEMBER)) && whole->Parent)
        whole = whole->Parent;
    const bool word_member = whole != s && !block && size <= 4 && lilGetTypeCategory(attr) == CAT_INT;
    if ((s->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1)) ||
        (word_member && (whole->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1))))
        return lilGenName(address, context | CONTEXT_STORAGE);
    m.size = (uintptr_t)size;
    ILNode* ignored = nullptr;
    m.base = lilMakeNode(IL_LOAD_CONSTANT, lilMakeAddressConst(s, 0, 0), nullptr, ATTR_POINTER, &ignored,
                         CONTEXT_DEFAULT);
    m.offset = lilMakeImmediate(0, 0);
    /* with optimization every access carries its reference: the variable's
     * own, or one of any object when the leaf has none */
    if (opt_back_is_optimize)
        m.ref = (IL_Kind(address) == IL_OPT_ID && RP(address)) ? Convert_Ref_Node_To_LIL(address) : lilNewRefPoint();
    return m;
}

static Result gen_expr(ILNode* node, EvalContext context);

/* MIL generation deletes the conversion of a long long to a narrower integer
 * and marks the wide operand: under an integer operator of 32 bits or less
 * that operand stands for its low word, and so does any long long value
 * assigned to a narrow integer (a comparison counts only when its other
 * operand is narrow). */
static bool narrowed_by_parent(const ILNode* node)
{
    if (!IL_KindTable[IL_Kind(node)].typed)
        return false;
    const int32_t attr = lilGetExprAttrCode(node);
    if (attr != ATTR_SIGNED_INT_8 && attr != ATTR_UNSIGNED_INT_8)
        return false;
    const ILNode* parent = IL_Parent(node);
    /* the value of a compound assignment to a narrow integer comes unmarked:
     * the target takes its low word all the same */
    if (parent && IL_Kind(parent) == IL_ASSIGN && IL_Op(parent, 2) == node && IL_Op(parent, 1))
        return lilGetTypeCategory(lilGetExprAttrCode(IL_Op(parent, 1))) == CAT_INT;
    if (!(IL_GetNodeType(node).TypeCode & TYPECODE_CAST_IS_DELETED))
        return false;
    if (!parent || !IL_KindTable[IL_Kind(parent)].typed)
        return false;
    /* a conversion that stands (the inliner's of an argument to its
     * parameter's type, over an argument whose own cast was deleted) takes
     * the low word itself, from the operand's two words */
    if (IL_Kind(parent) == IL_CONV)
        return false;
    if (IL_Kind(parent) == IL_COMP) {
        const ILNode* other = IL_Op(parent, 1) == node ? IL_Op(parent, 2) : IL_Op(parent, 1);
        return other && lilGetTypeCategory(lilGetExprAttrCode(other)) == CAT_INT;
    }
    return lilGetTypeCategory(lilGetExprAttrCode(parent)) == CAT_INT;
}

Result lilGenExpr(ILNode* node, EvalContext context)
{
    if (!node)
        LOGICAL_ERROR(1, "expがNULL");
    if (narrowed_by_parent(node)) {
        const Result r = gen_expr(node, CONTEXT_DEFAULT);
        return lilResultLowWord(r);
    }
    Result r = gen_expr(node, context);
    /* an accumulator read from memory as words is in integer representation */
    if (r.part[0] && !(r.flags & (RESULT_STORED | RESULT_ACCUM_4 | RESULT_ACCUM_IN_2_REGS)) &&
        IL_KindTable[IL_Kind(node)].typed) {
        const int32_t attr = lilGetExprAttrCode(node);
        const int32_t got = lilGetNodeAttr(r.part[0]);
        if (attr == ATTR_SIGNED_ACCUM_4 && got != ATTR_SIGNED_ACCUM_4 && got != ATTR_SIGNED_ACCUM_8)
            r.flags |= RESULT_ACCUM_4;
        else if (attr == ATTR_SIGNED_ACCUM_8 && got != ATTR_SIGNED_ACCUM_4 && got != ATTR_SIGNED_ACCUM_8 && r.part[1])
            r.flags = (r.flags & ~RESULT_LOW_WORD_ONLY) | RESULT_ACCUM_IN_2_REGS;
    }
    return r;
}

/* the stack pointer as the written form names it: a temporary bound to R15 */
static bool IsStackPointerTemp(const ILNode* n)
{
    return n && IL_Kind(n) == IL_LIL_TEMP && Lil_GetField(n, LF_LilTempRequiredRegNo) == KXREG_R15;
}

/* sp := sp + an amount marked for revision: the frame's allocation or release
 * in a written function, which the generator makes itself.  Another
 * temporary given sp plus a revised amount is the address of a stack
 * parameter (its offset revised with the frame): a statement to keep. */
static bool IsFrameAdjustment(const ILNode* n)
{
    if (IL_Kind(n) != IL_LIL_ASSIGN || !IL_Op(n, 2) || IL_Kind(IL_Op(n, 2)) != IL_INT_ADD)
        return false;
    if (!IsStackPointerTemp(IL_Op(n, 1)) || !IsStackPointerTemp(IL_Op(IL_Op(n, 2), 1)))
        return false;
    const ILNode* amount = IL_Op(IL_Op(n, 2), 2);
    if (!amount || IL_Kind(amount) != IL_IMMEDIATE)
        return false;
    const int32_t mark = LIL_ImmediateReviseMark(amount);
    return mark == 1 || mark == 2;
}

static Result gen_expr(ILNode* node, EvalContext context)
{
    /* the C-source form read back: a call of _builtin_lil_make is the node it describes */
    if (opt_lilgen_lil_make && IL_Kind(node) == IL_CALL) {
        if (ILNode* built = ILMake_BuildFromLilMakeCall(node)) {
            Result r{};
            /* the written function's own entry and exit: the generator makes
             * the entry of the same parameters itself, and its epilogue
             * returns what the written return names */
            if (IL_Kind(built) == IL_ENTRY_INFO)
                return r;
            if (IL_Kind(built) == IL_LIL_RETURN) {
                lilGenSetReturnTemplate(built);
                return r;
            }
            if (IsFrameAdjustment(built))
                return r;
            if (context & (CONTEXT_VALUE_NOT_NEEDED | CONTEXT_NO_RESULT)) {
                /* a statement is one of the block's until an argument of a
                 * later call takes it (a member of a COMBINE, the
                 * statement of a CONDITIONAL): then it leaves the block */
                if (ILMake_IsStatementKind(IL_Kind(built))) {
                    lilAppendStmt(built);
                    ILMake_HoldResult(node, built);
                } else if (!ILMake_HoldResult(node, built)) {
                    lilAppendStmt(built);
                }
            }
            else
                r.part[0] = built;
            return r;
        }
    }
    lilCheckDivisionByZero(node);
    if (opt_lilgen_kxc_i64_genexp && IL_Kind(node) != IL_COMP) {
        const int32_t attr = lilGetExprAttrCode(node);
        if (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8) {
            int32_t handled = 0;
            Result r = lilGenInt64(node, context, &handled);
            if (handled)
                return r;
        }
    }
    switch (IL_Kind(node)) {
    case IL_COMP: return lilGenComp(node, context | CONTEXT_COMP_VALUE);
    case IL_CONV: return lilGenConv(node, context);
    case IL_ABS: return lilGenAbs(node, context);
    case IL_MAX: return lilGenMaxMin(node, context, 1);
    case IL_MIN: return lilGenMaxMin(node, context, 0);
    case IL_SQUARE_ROOT: return lilGenSquareRoot(node);
    case IL_CONST: {
        const int32_t kind = Attr_KindOfTypeCode(IL_GetNodeType(node).TypeCode);
        if (kind == ATTR_KIND_FIXED || kind == ATTR_KIND_ACCUM)
            return dspLowerExp(node, context);
        return lilGenConst(node, context);
    }
    case IL_DSP: return dspLowerExp(node, context);
    case IL_ID:
    case IL_OPT_ID:
        if (Attr_KindOfTypeCode(IL_GetNodeType(node).TypeCode) == ATTR_KIND_ACCUM)
            return dspLowerExp(node, context);
        return lilGenId(node, context);
    case IL_TEMP:
    case IL_OPT_TEMP:
        if (Attr_KindOfTypeCode(IL_GetNodeType(node).TypeCode) == ATTR_KIND_ACCUM)
            return dspLowerExp(node, context);
        return lilGenTemp(node, context);
    case IL_CALL:
    case IL_LIB_CALL: return lilGenCall(node, context);
    /* names, loads and addresses */
    case IL_INDIRECT: return lilGenIndirect(node, context);
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX: return lilGenByteIndex(node, context);
    case IL_ADDRESS: return lilGenAddress(node, context);
    case IL_ARRAY_BASE: return lilGenArrayBase(node, context);
    case IL_BITFIELD: return lilGenBitfieldRead(node, context);
    /* arithmetic */
    case IL_ADD: return lilGenAdd(node, context);
    case IL_SUB: return lilGenSub(node, context);
    case IL_MINUS: return lilGenMinus(node, context);
    case IL_BIT_AND: return lilGenBitAnd(node, context);
    case IL_BIT_OR: return lilGenBitOr(node, context);
    case IL_BIT_XOR: return lilGenBitXor(node, context);
    case IL_BIT_NOT: return lilGenBitNot(node, context);
    case IL_LSHIFT: return lilGenLeftShift(node, context);
    case IL_RSHIFT: return lilGenRightShift(node, context);
    case IL_MUL: return lilGenMul(node, context);
    case IL_DIV: return lilGenDiv(node, context);
    case IL_MOD: return lilGenMod(node, context);
    /* kinds that never reach LIL generation */
    case IL_BIT_COMP: LOGICAL_ERROR(1, "BIT_COMPノードは未サポート。");
    case IL_BIT_CONV: LOGICAL_ERROR(1, "BIT_CONVノードは未サポート。");
    case IL_BIT_INDEX: LOGICAL_ERROR(1, "BIT_INDEXノードは未サポート。");
    case IL_ISHIFT: LOGICAL_ERROR(1, "ISHIFTノードは未サポート。");
    case IL_LABEL_REF: LOGICAL_ERROR(1, "LABEL_REFノードは未サポート。");
    case IL_MIL_PAIR: LOGICAL_ERROR(1, "PAIRノードは未サポート。");
    case IL_POW: LOGICAL_ERROR(1, "POWノードは未サポート。");
    case IL_ROUND: LOGICAL_ERROR(1, "ROUNDノードは未サポート。");
    default: not_built(node);
    }
}
