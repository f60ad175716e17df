/*
 * Calls of intrinsic and runtime routines (SFUNC), recognised by the name of
 * the callee.  max, min and ishft become chains of pairs that the conversion
 * folds into MIL operator nodes, sqrt keeps only its value, len of a string of
 * known length becomes a constant, the lexical comparisons become string
 * comparisons and va_start passes its last argument by address; every other
 * routine stays a call (a LIB_CALL in MIL).
 */
#include <cstring>
#include <string>

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void sfunc_error(int line, const char* text) { LogicalError("MilGen/cil_sfunc", line, 1, text, nullptr); }

DictSymbol* callee_of(const CILNode* n)
{
    const CILNode* callee = CIL_Op(n, 2);
    return callee && CIL_Code(callee) == CIL_ID ? CSym(callee) : nullptr;
}

void mark_callee(const CILNode* n)
{
    if (DictSymbol* s = callee_of(n))
        Sym_SetClass(s, CLASS_STATIC);
}

void lower_args(CILNode* n, bool take_out)
{
    const bool saved = MilGen_W.takeOut;
    if (take_out && !MilGen_W.noTakeOut)
        MilGen_W.takeOut = true;
    if (CILNode* args = CIL_Op(n, 1))
        MilGen_WalkArgList(args);
    MilGen_W.takeOut = saved;
    if (CILNode* callee = CIL_Op(n, 2))
        if (CIL_Code(callee) == CIL_ID)
            MilGen_WalkId(callee);
}

CILNode* arg_value(CILNode* arg) { return arg ? CIL_Op(arg, 1) : nullptr; }

/* max(a, b, c) -> SFUNC(pair(a, pair(b, c))) with untyped pairs. */
void chain_min_max(CILNode* n)
{
    mark_callee(n);
    CILNode* args = CIL_Op(n, 1);
    if (!args || !CIL_ListFirst(args))
        sfunc_error(__LINE__, "max/min/ishftの引数がない");
    CIL_DetachNode(args);
    CIL_SetOp(n, 1, nullptr);
    CILNode* top = nullptr;
    CILNode* pair = nullptr;
    for (CILNode* a = CIL_ListFirst(args); a; a = CIL_Next(a)) {
        CILNode* v = arg_value(a);
        if (!v)
            continue;
        CIL_DetachNode(v);
        CIL_SetOp(a, 1, nullptr);
        if (!pair) {
            pair = CIL_NewNode(CIL_SFUNC);
            top = pair;
            MilGen_SetOperand(pair, 1, v);
        } else if (CIL_Next(a)) {
            CILNode* next = CIL_NewNode(CIL_SFUNC);
            MilGen_SetOperand(pair, 2, next);
            MilGen_SetOperand(next, 1, v);
            pair = next;
        } else {
            MilGen_SetOperand(pair, 2, v);
        }
    }
    MilGen_FreeTree(args);
    if (top)
        MilGen_SetOperand(n, 1, top);
}

CILNode* lower_sqrt(CILNode* n)
{
    lower_args(n, false);
    CILNode* args = CIL_Op(n, 1);
    CILNode* v = args ? arg_value(CIL_ListFirst(args)) : nullptr;
    if (!v)
        sfunc_error(__LINE__, "sqrtの引数がない");
    CIL_DetachNode(v);
    CIL_DetachNode(args);
    CIL_SetOp(n, 1, nullptr);
    MilGen_FreeTree(args);
    MilGen_SetOperand(n, 1, v);
    return n;
}

CILNode* size_const(uint32_t value)
{
    const int32_t code = opt_mil_gen_mode64bit ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4;
    CILNode* c = CIL_NewNode(CIL_CNST);
    TypePair t{0, ATTR_KIND_INTEGER};
    Attr_FromAttrCode(&t.Attribute, code);
    CIL_SetNodeType(c, t);
    CIL_SetWord(c, 4, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(code, value, 0)));
    return c;
}

CILNode* lower_len(CILNode* n)
{
    CILNode* args = CIL_Op(n, 1);
    CILNode* s = args ? arg_value(CIL_ListFirst(args)) : nullptr;
    if (!s)
        sfunc_error(__LINE__, "lenの引数がない");
    const int32_t length = (int32_t)CType(s).Attribute;
    if (length == -1)
        LogicalError("MilGen/cil_sfunc", __LINE__, 1, "lengths known only at run time are not available", nullptr);
    CILNode* c = size_const((uint32_t)length);
    MilGen_Replace(n, c);
    MilGen_FreeTree(n);
    return c;
}

CILNode* lower_lex_compare(CILNode* n, uint32_t code)
{
    mark_callee(n);
    lower_args(n, true);
    CILNode* args = CIL_Op(n, 1);
    CILNode* first = args ? CIL_ListFirst(args) : nullptr;
    CILNode* a = arg_value(first);
    CILNode* b = first ? arg_value(CIL_Next(first)) : nullptr;
    if (!a || !b)
        sfunc_error(__LINE__, "文字比較の引数が足りない");
    CILNode* result;
    if (CType(a).Attribute == 0 && CType(b).Attribute == 0) {
        result = MilGen_IntConstNode(1);
    } else {
        result = MilGen_NewTyped(CIL_SCOMP, CType(n));
        CwSet(result, 1, code << 20);
        CIL_DetachNode(a);
        CIL_DetachNode(b);
        MilGen_SetOperand(result, 1, a);
        MilGen_SetOperand(result, 2, b);
    }
    MilGen_Replace(n, result);
    MilGen_FreeTree(n);
    return result;
}

void lower_va_start(CILNode* n)
{
    CILNode* args = CIL_Op(n, 1);
    CILNode* last = args ? CIL_ListLast(args) : nullptr;
    CILNode* v = arg_value(last);
    if (!v || CIL_Code(v) != CIL_AMPER || !CIL_Op(v, 1))
        return;
    CILNode* op = CIL_Op(v, 1);
    CIL_DetachNode(op);
    CIL_SetOp(v, 1, nullptr);
    MilGen_Replace(v, op);
    MilGen_FreeTree(v);
    CIL_SetNodeType(last, CType(op));
    CwSet(last, 1, Cw(last, 1) | (1u << 20));
}

} // namespace

void MilGen_ResetSfuncState(void) {}

CILNode* MilGen_LowerSfunc(CILNode* n)
{
    const bool caller_take_out = MilGen_W.takeOut;
    const DictSymbol* s = callee_of(n);
    const std::string name = s ? MilGen_SymbolName(s) : "";
    if (CKind(n) == ATTR_KIND_COMPLEX)
        MilGen_FuncFlags() |= FUNC_HAS_COMPLEX;
    if (CIsArray(n))
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
    if (name == "_tk_max" || name == "_tk_min" || name == "_tk_ishft") {
        lower_args(n, false);
        chain_min_max(n);
        return n;
    }
    if (name == "_tk_sqrt")
        return lower_sqrt(n);
    if (name == "_tk_len")
        return lower_len(n);
    if (name == "_tk_lge" || name == "_tk_lgt" || name == "_tk_lle" || name == "_tk_llt") {
        const uint32_t code = name == "_tk_lge" ? 4 : name == "_tk_lgt" ? 0 : name == "_tk_lle" ? 5 : 1;
        return lower_lex_compare(n, code);
    }
    if (name == "_tk_trim" || name == "_tk_present" || name == "_tk_allocated" || name == "_tk_autoalloc" ||
        name == "_tk_alloc" || name == "_tk_autofree" || name == "_tk_dealloc" || name == "_tk_deff")
        LogicalErrorf("MilGen/cil_sfunc", __LINE__, 1, "the runtime routine %s cannot be lowered to MIL yet",
                      name.c_str());
    if (name == "_tk_associated" || name == "_tk_shape" || name == "_tk_transfer" || name == "_tk_merge")
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
    if (name == "__builtin_va_start")
        lower_va_start(n);
    lower_args(n, true);
    if (!CIsArray(n)) {
        if (CKind(n) == ATTR_KIND_STRING && (int32_t)CType(n).Attribute == -1)
            LogicalError("MilGen/cil_sfunc", __LINE__, 1, "strings of run-time length are not available", nullptr);
        if (caller_take_out)
            return MilGen_TakeOut(n);
    }
    return n;
}
