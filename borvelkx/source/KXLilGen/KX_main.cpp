/*
 * The dispatch of expression lowering: every MIL expression becomes LIL
 * through lilGenExpr.  The leaves whose builders this generator has (names,
 * constants, temporaries) and calls are lowered here, and comparisons,
 * conversions, absolute value, maximum, minimum, square root and the 64-bit
 * operations go to their families; the other operators and the builtins are
 * not built yet, and each such node ends as an internal error that names it,
 * so that a compilation that needs one never passes for a success.
 */
#include <cstdio>

#include "BackMain/logical_error.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"
#include "KXLilGen/lil_gen.h"

[[noreturn]] static void not_built(const ILNode* node)
{
    LogicalErrorf(__FILE__, __LINE__, 1, "LIL generation of %s is not available yet", IL_KindName(IL_Kind(node)));
}

static bool is_register_variable(const DictSymbol* s)
{
    if (!s || Sym_Is(s, TI_ADDRESS_IS_TAKEN) || Sym_Is(s, TI_IS_ARRAY) || Sym_Is(s, TI_IS_STRUCT) ||
        Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
        return false;
    if (Sym_Kind(s) == KIND_PARAMETER)
        return (s->SymbolFlags & SF_IS_PASSED_BY_VALUE) != 0;
    return Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER;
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
        not_built(address);
    DictSymbol* s = lilGetSymbolOfIdNode(address);
    const int32_t attr = lilGetExprAttrCode(address);
    if (!(context & CONTEXT_STORAGE) && is_register_variable(s) && !lilNeedsMemoryAccess(address)) {
        Result r;
        lilMakeLilIdOf(&r, address);
        m.base = r.part[0];
        return m;
    }
    const int32_t size = lilGetTypeCategory(attr) == CAT_AGGREGATE ? s->ByteOrBitSize : lilGetTypeSize(attr);
    m.flags = MEMOP_IN_MEMORY;
    if (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER || Sym_Kind(s) == KIND_PARAMETER) {
        /* a frame slot, relative to the stack pointer */
        lilMakeStackOperand(&m, s->Location, attr);
        m.size = (uintptr_t)size;
        return m;
    }
    m.size = (uintptr_t)size;
    ILNode* ignored = nullptr;
    m.base = lilMakeNode(IL_LOAD_CONSTANT, lilMakeAddressConst(s, 0, 0), nullptr, ATTR_POINTER, &ignored,
                         CONTEXT_DEFAULT);
    m.offset = lilMakeImmediate(0, 0);
    return m;
}

Result lilGenExpr(ILNode* node, EvalContext context)
{
    Result r = {};
    if (opt_lilgen_kxc_i64_genexp && IL_Kind(node) != IL_COMP) {
        const int32_t attr = lilGetExprAttrCode(node);
        if (attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8) {
            int32_t handled = 0;
            r = lilGenInt64(node, context, &handled);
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
        int32_t value = 0;
        const int32_t attr = lilGetExprAttrCode(node);
        if (lilGetIntConstValue(node, &value) && lilGetTypeCategory(attr) == CAT_INT) {
            if (context & CONTEXT_NOT_REQUIRES_LEAF) {
                r.part[0] = lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31));
                return r;
            }
            r.part[0] = lilMakeConstNode((uint32_t)value, (uint32_t)(value >> 31), attr);
            return r;
        }
        not_built(node);
    }
    case IL_ID:
    case IL_OPT_ID: {
        const MemOperand m = lilGenMemOperand(node, CONTEXT_DEFAULT);
        if (!(m.flags & MEMOP_IN_MEMORY)) {
            r.part[0] = m.base;
            return r;
        }
        return lilGenLoad(m, lilGetExprAttrCode(node), context);
    }
    case IL_TEMP:
    case IL_OPT_TEMP: lilGenTempNode(&r, node); return r;
    case IL_CALL:
    case IL_LIB_CALL: return lilGenCall(node, context);
    default: not_built(node);
    }
}
