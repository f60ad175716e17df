/*
 * The leaves of an expression and the expressions that read memory or yield
 * an address: constants, variables, temporaries, dereferences, array
 * elements, address-of and array bases.  Where the value lives in memory the
 * name lowering gives its memory operand and the load service reads it;
 * where it lives in a register the register operand is the value, copied
 * when the caller asks for a register it may overwrite.
 *
 * Two idioms are recognised on the way: a dereference of a sum loads
 * through the register-indexed form instead of computing the address, and
 * a local float read as an integer through *(int *)&f moves through FPUL
 * instead of memory.
 */
#include "BackMain/KXC_map.h"
#include "BackMain/logical_error.h"
#include "KXLilGen/KXC_dsp.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"

namespace {

ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext context)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, &ignored, context);
}

bool is_plain_indirect(const ILNode* n)
{
    return IL_Kind(n) == IL_INDIRECT && !IL_Op(n, 2) && IL_Word32(n, IL_WORD_BYTE) == 0 &&
           (((uint32_t)IL_Word(n, 3) >> 1) & 7u) == 0;
}

Result load(const MemOperand& m, int32_t attr, EvalContext context)
{
    if (!(m.flags & MEMOP_IN_MEMORY))
        return lilResultOf(m.base);
    return lilGenLoad(m, attr, context);
}

/* a fixed-point value is copied by the DSP unit, defining DSR beside it */
ILNode* fixed_copy(ILNode* v, int32_t attr)
{
    ILNode* op = nullptr;
    return dspEmitOp(DSPOP_PCOPY, v, nullptr, attr, CONTEXT_DEFAULT, &op);
}

Result copy_if_asked(Result r, int32_t attr, EvalContext context)
{
    ILNode* v = r.part[0];
    /* dsp_id_temp_generate: every use of a fixed-point variable is a copy of
     * its own */
    const bool fresh =
        (context & CONTEXT_FRESH_TEMP) || (opt_lilgen_dsp_id_temp_generate && lilGetTypeCategory(attr) == CAT_FIXED);
    if (!v || !fresh || (IL_Kind(v) != IL_LIL_ID && IL_Kind(v) != IL_LIL_OPT_ID))
        return r;
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT: return lilResultOf(make(IL_INT_COPY, v, nullptr, attr, context));
    case CAT_FLOAT: return lilResultOf(make(IL_FLOAT_COPY, v, nullptr, attr, context));
    case CAT_FIXED: return lilResultOf(fixed_copy(v, attr));
    default: LOGICAL_ERROR(1, "IDの型がおかしい");
    }
}

/* kxc_const_address_map: a constant that the address map places near one of
 * the function's bases is that base plus a displacement, the base GBR or a
 * constant of its own; none when the map leaves it where it is.  A base and
 * displacement that do not sum to the constant (a loaded map answers no
 * constant address) are not taken. */
ILNode* rebased_constant(int32_t v, int32_t attr, EvalContext context)
{
    uint32_t base = 0;
    int32_t d = 0;
    const bool gbr = Map_GetBaseDisplacement((uint32_t)v, &base, &d) != 0;
    if (base + (uint32_t)d != (uint32_t)v || (!gbr && base == (uint32_t)v))
        return nullptr;
    ILNode* value = gbr ? make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_GBR), nullptr, attr, CONTEXT_DEFAULT)
                        : make(IL_LOAD_CONSTANT, lilMakeLilConst(base, 0, attr), nullptr, attr, CONTEXT_DEFAULT);
    if (d == 0)
        return value;
    ILNode* displacement = lilIsImm8(d, false) ? lilMakeImmediate((uint32_t)d, (uint32_t)(d >> 31))
                                                : lilMakeLilConst((uint32_t)d, (uint32_t)(d >> 31), attr);
    return make(IL_INT_ADD, value, displacement, attr, context);
}

EvalContext array_map_mark(void)
{
    if (opt_lilgen_kxc_map_no_address)
        return CONTEXT_MAP_NONE;
    return opt_lilgen_kxc_map_address_gbr ? (EvalContext)0 : (EvalContext)CONTEXT_MAP_NO_GBR;
}

} // namespace

Result lilGenConst(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    Result r = {};
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT64:
        lilSplitWideConst(&r, node);
        if (context & CONTEXT_FRESH_TEMP)
            for (int i = 0; i < 2; i++)
                if (IL_Kind(r.part[i]) == IL_LIL_CONST)
                    r.part[i] = make(IL_LOAD_CONSTANT, r.part[i], nullptr, ATTR_SIGNED_INT_4, CONTEXT_DEFAULT);
        return r;
    case CAT_INT: {
        const int32_t v = lilGetSignedIntConst(node);
        if (opt_lilgen_kxc_const_address_map) {
            ILNode* rebased = rebased_constant(v, attr, context);
            if (rebased) {
                r.part[0] = rebased;
                return r;
            }
        }
        const bool imm = lilIsImm8(v, false);
        if (context & CONTEXT_FRESH_TEMP) {
            ILNode* c = imm ? lilMakeImmediate((uint32_t)v, (uint32_t)(v >> 31))
                            : lilMakeLilConst((uint32_t)v, (uint32_t)(v >> 31), attr);
            r.part[0] = make(IL_LOAD_CONSTANT, c, nullptr, attr, CONTEXT_DEFAULT);
            return r;
        }
        /* a caller that places the value itself takes the plain immediate */
        if (context & CONTEXT_NOT_REQUIRES_LEAF) {
            r.part[0] = lilMakeImmediate((uint32_t)v, (uint32_t)(v >> 31));
            return r;
        }
        r.part[0] = lilMakeConstNode((uint32_t)v, (uint32_t)(v >> 31), attr);
        return r;
    }
    case CAT_FLOAT:
        lilMakeLilConstOf(&r, node);
        if (context & CONTEXT_FRESH_TEMP)
            r.part[0] = make(IL_LOAD_CONSTANT, r.part[0], nullptr, attr, CONTEXT_DEFAULT);
        return r;
    case CAT_DOUBLE_PAIR: lilSplitWideConst(&r, node); return r;
    default: LOGICAL_ERROR(1, "CONSTの型がおかしい");
    }
}

Result lilGenId(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    const DictSymbol* s = lilGetSymbolOfIdNode(node);
    if (((attr == 8 || attr == 18) && opt_lilgen_kxc_longlong_id_exp) || lilGetTypeCategory(attr) == CAT_DOUBLE_PAIR)
        return lilGenLoad(lilGenName(node, CONTEXT_STORAGE), attr, context);
    if (s && Sym_Kind(s) == KIND_FUNCTION)
        return lilResultOf(lilGenAddressValue(lilGenName(node, CONTEXT_STORAGE), context));
    return copy_if_asked(load(lilGenName(node, CONTEXT_DEFAULT), attr, context), attr, context);
}

Result lilGenTemp(ILNode* node, EvalContext context)
{
    Result r;
    lilGenTempNode(&r, node);
    if (!(context & CONTEXT_FRESH_TEMP))
        return r;
    const int32_t attr = lilGetExprAttrCode(node);
    switch (lilGetTypeCategory(attr)) {
    case CAT_INT64:
    case CAT_DOUBLE_PAIR:
        for (int i = 0; i < 2; i++)
            if (r.part[i])
                r.part[i] = make(IL_INT_COPY, r.part[i], nullptr, lilGetNodeAttr(r.part[i]), CONTEXT_DEFAULT);
        return r;
    case CAT_INT: r.part[0] = make(IL_INT_COPY, r.part[0], nullptr, attr, context); return r;
    case CAT_FLOAT: r.part[0] = make(IL_FLOAT_COPY, r.part[0], nullptr, attr, context); return r;
    case CAT_FIXED: r.part[0] = fixed_copy(r.part[0], attr); return r;
    default: LOGICAL_ERROR(1, "IDの型がおかしい");
    }
}

/* An address sum written with the address last (`*(i + table)`) leaves an
 * address constant as the load's displacement, where a load takes only an
 * immediate or an index register.  The sum commutes: the constant becomes the
 * base, which the allocator loads as it loads any constant base, and the other
 * operand the index.  Where the base is a constant as well, the displacement
 * is loaded into a register of its own. */
static void place_constant_offset(MemOperand* m)
{
    if (!m->offset || IL_Kind(m->offset) != IL_LIL_CONST)
        return;
    const int32_t base_kind = m->base ? IL_Kind(m->base) : -1;
    if (base_kind != IL_LIL_CONST && base_kind != IL_IMMEDIATE) {
        ILNode* constant = m->offset;
        m->offset = m->base;
        m->base = constant;
        return;
    }
    ILNode* ignored = nullptr;
    m->offset = lilMakeNode(IL_LOAD_CONSTANT, m->offset, nullptr, lilGetNodeAttr(m->offset), &ignored, CONTEXT_DEFAULT);
}

Result lilGenIndirect(ILNode* node, EvalContext context)
{
    const int32_t attr = lilGetExprAttrCode(node);
    ILNode* address = IL_Op(node, 1);
    if (is_plain_indirect(node) && address && IL_Kind(address) == IL_ADD) {
        MemOperand m = {};
        m.base = lilGenExpr(IL_Op(address, 1), CONTEXT_GLOBAL_TEMP).part[0];
        m.offset = lilGenExpr(IL_Op(address, 2), CONTEXT_DEFAULT).part[0];
        place_constant_offset(&m);
        m.ref = lilCarryReference(IL_Op(node, 3));
        m.size = (uintptr_t)lilGetTypeSize(attr);
        m.flags = MEMOP_IN_MEMORY;
        if (opt_back_is_optimize && !m.ref)
            m.ref = lilNewAnyObjectRefPoint();
        return lilGenLoad(m, attr, context);
    }
    if (opt_lilgen_kxc_indirect_float_fpul && MD_CpuHasFpu()
        && (attr == ATTR_SIGNED_INT_4 || attr == ATTR_UNSIGNED_INT_4) && is_plain_indirect(node) && address
        && IL_Kind(address) == IL_ADDRESS && IL_Op(address, 1)) {
        ILNode* id = IL_Op(address, 1);
        const int32_t k = IL_Kind(id);
        if ((k == IL_ID || k == IL_OPT_ID) && lilGetExprAttrCode(id) == ATTR_FLOAT_4) {
            const DictSymbol* s = lilGetSymbolOfIdNode(id);
            if (s && (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER) &&
                Sym_Kind(s) != KIND_PARAMETER) {
                ILNode* v = lilGenExpr(id, CONTEXT_DEFAULT).part[0];
                ILNode* copy = make(IL_SPECIAL_COPY, v, nullptr, ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF);
                ILNode* ignored = nullptr;
                lilMakeNode(IL_LIL_ASSIGN, lilGetConventionTemp(CONV_FPUL_INT), copy, ATTR_VOID, &ignored,
                            CONTEXT_NO_RESULT);
                return lilResultOf(make(IL_SPECIAL_COPY, lilGetConventionTemp(CONV_FPUL_INT), nullptr, attr, context));
            }
        }
    }
    return lilGenLoad(lilGenName(node, CONTEXT_STORAGE), attr, context);
}

Result lilGenByteIndex(ILNode* node, EvalContext context)
{
    return lilGenLoad(lilGenName(node, CONTEXT_STORAGE), lilGetExprAttrCode(node), context);
}

/* The address of a place in the frame may reach a callee: the function's
 * frame must outlive its last call, which then stays a call.  The address of
 * a member of a local structure (&s.m, &a[1].m) marks neither the member nor
 * the structure as address-taken, so the name itself is looked at. */
static void note_frame_address(const ILNode* name)
{
    while (name && (IL_Kind(name) == IL_MEMBER || IL_Kind(name) == IL_BYTE_INDEX ||
                    IL_Kind(name) == IL_SCALE_INDEX || IL_Kind(name) == IL_SUBSCRIPT_INDEX))
        name = IL_Op(name, 1);
    if (!name || !current_function ||
        (IL_Kind(name) != IL_ID && IL_Kind(name) != IL_OPT_ID && IL_Kind(name) != IL_ARRAY_BASE))
        return;
    const DictSymbol* s = lilGetSymbolOfIdNode(name);
    while (s && s->Parent)
        s = s->Parent;
    if (s && (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER || Sym_Kind(s) == KIND_PARAMETER))
        current_function->TailCallExcluded = 1;
}

Result lilGenAddress(ILNode* node, EvalContext context)
{
    note_frame_address(IL_Op(node, 1));
    const MemOperand m = lilGenName(IL_Op(node, 1), CONTEXT_STORAGE);
    /* no memory is accessed: a reference made for the name is not kept */
    if (m.ref && !IL_ParentThroughLinks(m.ref))
        IL_FreeTree(m.ref);
    if (!(m.flags & MEMOP_IN_MEMORY))
        LOGICAL_ERROR(1, "アドレスを取れない名前");
    return lilResultOf(lilGenAddressValue(m, context));
}

Result lilGenArrayBase(ILNode* node, EvalContext context)
{
    DictSymbol* s = lilGetSymbolOfIdNode(node);
    const MemOperand m = lilGenSymbolAddress(s, array_map_mark(), 0, lilGetSymbolAttrCode(s));
    return lilResultOf(lilGenAddressValue(m, context));
}
