/*
 * Expression lowering.  MIL statements carry no side effects where later
 * phases expect plain values, so the walk rewrites each CIL expression in
 * place before it is converted: a call among another call's arguments, an
 * assignment used as a value, a conversion between integer types and, on
 * request, every operand that a later side effect could change are evaluated
 * first into a temporary by a statement of their own.  Operands already
 * lowered wait on the pending stack; when something is taken out, everything
 * on the stack goes out before it, which keeps the source's evaluation order.
 * Branch conditions are lowered here too, and leave their true and false exit
 * edges for the block builder.
 */
#include <cstdio>
#include <vector>

#include "BackMain/logical_error.h"
#include "MilGen/cil_rewrites.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

// Operands already lowered but not yet stored, oldest first. The nodes still hang in their
// expression trees; the stack does not own them. MilGen_FlushSideEffects swaps them for
// temporaries in place.
std::vector<CILNode*> pending_stack;

[[noreturn]] void expr_error(int line, const char* text) { LogicalError("MilGen/cil_walk", line, 1, text, nullptr); }

bool is_comparison(int32_t code)
{
    return code == CIL_COMP || code == CIL_SCOMP || code == CIL_BCOMP || code == CIL_SCAND || code == CIL_SCOR;
}

bool is_name_class(int32_t code)
{
    switch (code) {
    case CIL_ID: case CIL_CNST: case CIL_TEMP: case CIL_SLOT: case CIL_SUBSTR: case CIL_AINDX: case CIL_BINDX:
    case CIL_PPNT: case CIL_HINDX: case CIL_DOT: case CIL_ATTR:
        return true;
    default:
        return false;
    }
}

// Records on the current function what its expressions contain: an integer of eight bytes or more,
// a complex value, an array. The flags are only added here; MilGen_WalkFunction clears them once
// per function.
void note_flags(const CILNode* n)
{
    const int32_t k = CKind(n);
    if (k == ATTR_KIND_INTEGER && CIntSize(n) >= 8)
        MilGen_FuncFlags() |= FUNC_HAS_INT64;
    if (k == ATTR_KIND_COMPLEX)
        MilGen_FuncFlags() |= FUNC_HAS_COMPLEX;
    if (CIsArray(n))
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
}

/* With a saved and restored value of takeOut. */
template <class F> CILNode* with_take_out(bool value, F f)
{
    const bool saved = MilGen_W.takeOut;
    MilGen_W.takeOut = value;
    CILNode* r = f();
    MilGen_W.takeOut = saved;
    return r;
}

// A given type forces a conversion to it, while a null type applies the default promotion. A
// missing operand is allowed and gives null. The returned node may differ from the one that was
// there, so callers use the result and not an earlier pointer.
CILNode* operand_as_value(CILNode* n, int i, const TypePair* type)
{
    CILNode* op = CIL_Op(n, i);
    if (!op)
        return nullptr;
    op = type ? MilGen_ConvertTo(*type, op) : MilGen_PromoteOperand(op);
    return MilGen_WalkExpr(op, true);
}

/* Both operands of a binary operator, left first, in evaluation order. */
void binary_operands(CILNode* n, const TypePair* left_type, const TypePair* right_type)
{
    CILNode* left = operand_as_value(n, 1, left_type);
    // While the right operand is lowered the left one waits on the stack. For a + f() with the
    // call taken out, the stack holds a and then f(), so the statements are t1 = a and t2 = f()
    // and the sum becomes t1 + t2; a change f() makes to a no longer reaches the left side.
    if (left && opt_mil_gen_correct_evaluate_sequence)
        MilGen_PushSideEffect(left);
    operand_as_value(n, 2, right_type);
    if (left && opt_mil_gen_correct_evaluate_sequence)
        MilGen_PopSideEffect();
}

CILNode* walk_call(CILNode* n, bool in_condition)
{
    // Remembered before the arguments are walked, because it tells whether this call itself sits
    // where a call has to be taken out. Its arguments are walked with the flag set, so f(g(x))
    // stores g(x) first, unless noTakeOut keeps the caller's setting.
    const bool caller_take_out = MilGen_W.takeOut;
    if (in_condition && CKind(n) == ATTR_KIND_COMPLEX)
        expr_error(__LINE__, "REXPクラスにCOMPLEXの関数が来た");
    if (CILNode* args = CIL_Op(n, 1))
        with_take_out(MilGen_W.noTakeOut ? MilGen_W.takeOut : true, [&] {
            MilGen_WalkArgList(args);
            return nullptr;
        });
    if (CILNode* callee = CIL_Op(n, 2)) {
        if (CIL_Code(callee) == CIL_ID)
            MilGen_WalkId(callee);
        else if (CIL_Code(callee) != CIL_TEMP) {
            // A call through an expression needs the callee lowered like a value. In a condition
            // it also goes into a temporary of its own.
            callee = MilGen_WalkExpr(MilGen_PromoteOperand(callee), true);
            if (in_condition)
                MilGen_TakeOut(callee);
        }
    }
    if (caller_take_out && !CIsArray(n))
        return MilGen_TakeOut(n);
    return n;
}

// Lowers the right side first, then the target. The value waits on the stack meanwhile, so a side
// effect in the target's subscripts stores it beforehand. An assignment used as a value is
// spilled, and the caller goes on with what MilGen_SpillToTemp returns.
CILNode* walk_assign(CILNode* n, bool used)
{
    const bool saved = MilGen_W.takeOut;
    if (opt_mil_gen_get_out_func)
        MilGen_W.takeOut = true;
    CILNode* target = CIL_Op(n, 1);
    if (!target || !CIL_Op(n, 2))
        expr_error(__LINE__, "代入ノードの子が足りない");
    CILNode* value = MilGen_WalkExpr(MilGen_ConvertTo(CType(target), CIL_Op(n, 2)), true);
    if (opt_mil_gen_correct_evaluate_sequence)
        MilGen_PushSideEffect(value);
    with_take_out(used ? true : MilGen_W.takeOut, [&] { return MilGen_WalkName(target); });
    if (opt_mil_gen_correct_evaluate_sequence)
        MilGen_PopSideEffect();
    // Both operands are read again, since lowering may have put other nodes in their places.
    target = CIL_Op(n, 1);
    value = CIL_Op(n, 2);
    const int32_t k = CKind(target);
    // When the two sides overlap, storing into the target could destroy source data not yet read.
    // The value then goes through a temporary. Complex scalars are checked in every case, strings
    // only on request.
    if (!CIsArray(target) && ((opt_mil_gen_check_over_rap && k == ATTR_KIND_STRING && MilGen_AssignOverlaps(n, false)) ||
                              (k == ATTR_KIND_COMPLEX && MilGen_AssignOverlaps(n, true))))
        MilGen_TakeOut(value);
    MilGen_W.takeOut = saved;
    if (used)
        return MilGen_SpillToTemp(n);
    return n;
}

/* An integer constant converted to another integer type of at most four
 * bytes is the constant of that type: truncated to the target's size and
 * extended by the target's signedness.  Taken out into a temporary it would
 * hide the value from every lowering that looks for a constant operand.  A
 * constant widened to eight bytes as the other side of a comparison (with a
 * long long, a long long bit-field among them) is folded as well, extended
 * by its own signedness. */
CILNode* fold_const_conv(CILNode* n, CILNode* op, bool wide = false)
{
    /* there a negated constant is a constant too */
    CILNode* source = op;
    // With wide set, a minus over a constant of the same type counts as a constant as well, so the
    // -1 in a comparison with a long long can be folded. The tests that follow then look at the
    // constant below the minus.
    const bool negate = wide && CIL_Code(op) == CIL_MINUS && CIL_Op(op, 1) && CIL_Code(CIL_Op(op, 1)) == CIL_CNST &&
                        SameType(CType(op), CType(CIL_Op(op, 1)));
    if (negate)
        op = CIL_Op(op, 1);
    if (CIL_Code(op) != CIL_CNST || !CConst(op) || CKind(n) != ATTR_KIND_INTEGER || CKind(op) != ATTR_KIND_INTEGER ||
        CIsArray(n) || CIsPointer(n) || CIsPointer(op) || CIsArray(op))
        return nullptr;
    const int32_t to = CIntSize(n), from = CIntSize(op);
    if (to < 1 || (to > 4 && !(wide && to == 8)) || from < 1 || from > 4)
        return nullptr;
    // Cuts the value to the given size and fills the upper bits by sign or zero. 300 as a one-byte
    // unsigned value gives 44; 200 as a one-byte signed value has bit 7 set and becomes
    // 0xFFFFFFC8, which is -56. Sizes of four and more return early, as the shift by 32 would be
    // undefined.
    auto extend = [](uint32_t v, int32_t size, bool is_signed) {
        if (size >= 4)
            return v;
        const uint32_t bits = 8u * (uint32_t)size;
        v &= (1u << bits) - 1;
        if (is_signed && (v >> (bits - 1)) & 1)
            v |= ~((1u << bits) - 1);
        return v;
    };
    const TypePair target = CType(n);
    const bool target_signed = (target.Attribute & ATTRIB_IS_SIGNED) != 0;
    const bool source_signed = (CType(op).Attribute & ATTRIB_IS_SIGNED) != 0;
    uint32_t v = extend(Csym_Low(CConst(op)), from, source_signed);
    // Unsigned subtraction wraps instead of overflowing, and extending once more brings the result
    // back into the source type.
    if (negate)
        v = extend(0u - v, from, source_signed);
    v = extend(v, to, target_signed);
    // Decides the high word. For eight bytes the source's signedness counts: a signed -1 gets
    // 0xFFFFFFFF above it, while an unsigned 0xFFFFFFFF gets 0 and stays 4294967295.
    const bool negative = (to == 8 ? source_signed : target_signed) && (int32_t)v < 0;
    TypePair t = target;
    t.TypeCode &= ~(uint32_t)(TYPECODE_IS_VOLATILE | TYPECODE_IS_CONSTANT | TYPECODE_CAST_IS_DELETED);
    CIL_SetWord(op, 4, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(Attr_CodeOfType(t), v, negative ? 0xFFFFFFFFu : 0)));
    CIL_SetNodeType(op, t);
    CIL_DetachNode(op);
    if (negate)
        MilGen_FreeTree(CIL_DetachNode(source));
    // The slot is emptied before the conversion is freed, because the constant that hung there
    // lives on in the conversion's place.
    CIL_SetOp(n, 1, nullptr);
    MilGen_Replace(n, op);
    MilGen_FreeTree(n);
    return op;
}

CILNode* walk_conv(CILNode* n, bool used)
{
    if (CKind(n) == ATTR_KIND_COMPLEX)
        MilGen_FuncFlags() |= FUNC_HAS_COMPLEX;
    // A conversion whose result is not used has no effect, so the whole chain is peeled off and
    // the inner expression becomes the statement.
    if (!used) {
        while (CIL_Code(n) == CIL_CONV && CIL_Op(n, 1)) {
            CILNode* op = CIL_Op(n, 1);
            CIL_DetachNode(op);
            CIL_SetOp(n, 1, nullptr);
            MilGen_Replace(n, op);
            MilGen_FreeTree(n);
            n = op;
        }
        return MilGen_WalkExpr(n, false);
    }
    // Conversions to the type the operand already has are removed. The operand is marked so that
    // later code can still see that a cast stood there, unless the option turns the mark off.
    while (CIL_Code(n) == CIL_CONV && CIL_Op(n, 1) && SameType(CType(n), CType(CIL_Op(n, 1)))) {
        CILNode* op = CIL_Op(n, 1);
        CIL_DetachNode(op);
        CIL_SetOp(n, 1, nullptr);
        MilGen_Replace(n, op);
        MilGen_FreeTree(n);
        if (!opt_mil_gen_no_cast_deleted) {
            TypePair t = CType(op);
            t.TypeCode |= TYPECODE_CAST_IS_DELETED;
            CIL_SetNodeType(op, t);
        }
        n = op;
    }
    if (CIL_Code(n) != CIL_CONV)
        return MilGen_WalkExpr(n, true);
    CILNode* op = CIL_Op(n, 1);
    if (!op)
        expr_error(__LINE__, "CONVノードに子がない");
    op = MilGen_WalkExpr(op, true);
    const CILNode* parent = CIL_Parent(n);
    // Found through the parent at this point because folding unlinks the conversion. Only directly
    // below a comparison may a constant be widened to eight bytes.
    const bool compared = parent && (CIL_Code(parent) == CIL_COMP || CIL_Code(parent) == CIL_BCOMP);
    if (CILNode* folded = fold_const_conv(n, op, compared))
        return folded;
    // An integer conversion becomes a statement of its own, except where MilGen_NeedsLongConv says
    // it has to stay in the expression.
    if (CKind(n) == ATTR_KIND_INTEGER && CKind(op) == ATTR_KIND_INTEGER && !CIsArray(n) &&
        !MilGen_NeedsLongConv(op, CType(n)))
        return MilGen_TakeOut(n);
    return n;
}

CILNode* walk_not(CILNode* n, bool condition, bool top)
{
    CILNode* op = CIL_Op(n, 1);
    if (!op)
        expr_error(__LINE__, "NOTノードに子がない");
    CIL_DetachNode(op);
    CIL_SetOp(n, 1, nullptr);
    if (!is_comparison(CIL_Code(op))) {
        /* !x of a plain value: x == 0 */
        CILNode* comp = MilGen_NewTyped(CIL_COMP, CType(n));
        // Condition code 2 is "not equal". The comparison is built as x != 0, and
        // MilGen_NegateCond below turns the code into 5 - 2 = 3, "equal". Both kinds of operand
        // can thus share the one negation step.
        CwSet(comp, 1, 2u << 20);
        MilGen_SetOperand(comp, 1, op);
        CILNode* zero = MilGen_IntConstNode(0);
        MilGen_SetOperand(comp, 2, zero);
        op = comp;
    }
    MilGen_Replace(n, op);
    MilGen_FreeTree(n);
    op = MilGen_NegateCond(op);
    return condition ? MilGen_WalkCondExpr(op, top) : MilGen_WalkExpr(op, true);
}

CILNode* walk_sequence(CILNode* n, bool used)
{
    // The elements before the last become statements, so operands already waiting outside the
    // sequence must be stored first to keep their earlier values.
    MilGen_FlushSideEffects();
    CILNode* last = CIL_ListLast(n);
    if (!last)
        expr_error(__LINE__, "EXPLSTが空である");
    with_take_out(false, [&] {
        for (CILNode* e = CIL_ListFirst(n); e && e != last;) {
            CILNode* next = CIL_Next(e);
            MilGen_WalkExpr(e, false);
            e = next;
        }
        return nullptr;
    });
    // The last element is unhooked before the list is freed and takes the place of the whole
    // sequence. The others go with the list, having been lowered already.
    CIL_DetachNode(last);
    MilGen_Replace(n, last);
    MilGen_FreeTree(n);
    return MilGen_WalkExpr(last, used);
}

CILNode* walk_stmt_expr(CILNode* n, bool used)
{
    // The statements inside may start new blocks, so waiting operands are stored in the block that
    // is current now.
    MilGen_FlushSideEffects();
    CILNode* value = CIL_Op(n, 1);
    CILNode* list = CIL_Op(n, 2);
    if (value) {
        CIL_DetachNode(value);
        CIL_SetOp(n, 1, nullptr);
    }
    if (list) {
        CIL_DetachNode(list);
        CIL_SetOp(n, 2, nullptr);
        // The value was unhooked first and is lowered after the list, in a new block reached from
        // the end of the statements, so it sees their effects.
        MilGen_WalkStmtList(list);
        MilGen_FreeTree(list);
    }
    MilGen_FallThrough();
    MilGen_StartBlock();
    // Without a value the node disappears from its tree and the result is null.
    if (!value) {
        CIL_DetachNode(n);
        MilGen_FreeTree(n);
        return nullptr;
    }
    MilGen_Replace(n, value);
    MilGen_FreeTree(n);
    return MilGen_WalkExpr(value, used);
}

// Calls among the operands are taken out. If the caller wants calls out as well, the operation
// itself goes into a temporary when its base is a complex scalar: ABS in every such case, POW only
// with the option set.
CILNode* walk_pow_abs(CILNode* n)
{
    const bool caller_take_out = MilGen_W.takeOut;
    const bool take = MilGen_W.noTakeOut ? MilGen_W.takeOut : true;
    with_take_out(take, [&] {
        CILNode* left = operand_as_value(n, 1, nullptr);
        if (left && opt_mil_gen_correct_evaluate_sequence)
            MilGen_PushSideEffect(left);
        if (CIL_Arity(n) >= CIL_BINARY)
            operand_as_value(n, 2, nullptr);
        if (left && opt_mil_gen_correct_evaluate_sequence)
            MilGen_PopSideEffect();
        return nullptr;
    });
    const CILNode* base = CIL_Op(n, 1);
    if (caller_take_out && base && CKind(base) == ATTR_KIND_COMPLEX && !CIsArray(base) && !CIsPointer(base) &&
        (CIL_Code(n) == CIL_ABS || opt_mil_gen_get_out_complex_pow_abs_child))
        return MilGen_TakeOut(n);
    return n;
}

/* Links a statement into the list that holds the element, right after it. */
void insert_after_element(CILNode* element, CILNode* stmt)
{
    CILNode* list = CIL_Parent(element);
    CILNode* next = CIL_Next(element);
    CIL_SetParent(stmt, list);
    CIL_SetPrev(stmt, element);
    CIL_SetNext(stmt, next);
    CIL_SetNext(element, stmt);
    // Without a successor the new statement is the tail, and the list's operand 1, its link to the
    // last element, has to follow. Operand 2 is the link to the first and stays, because there is
    // an element before it.
    if (next)
        CIL_SetPrev(next, stmt);
    else
        CIL_SetOp(list, 1, stmt);
}

/* An implied DO: its bounds and step as values, its variable recorded, then
 * its items, into which the statements made for them go. */
void walk_implied_do(CILNode* imdo)
{
    CILNode* items = nullptr;
    for (int i = 1; i <= 2; ++i) {
        CILNode* c = CIL_Op(imdo, i);
        if (!c)
            continue;
        if (CIL_Code(c) == CIL_IF_ITEML) {
            // The items are put aside until both operands have been seen, so the bounds and the
            // step are lowered first whichever operand comes first.
            items = c;
            continue;
        }
        if (CIL_Code(c) != CIL_DOH)
            expr_error(__LINE__, "IMDOの子がおかしい");
        for (int j = 1; j <= 2; ++j) {
            CILNode* h = CIL_Op(c, j);
            if (!h)
                continue;
            if (CIL_Code(h) == CIL_ID)
                MilGen_WalkId(h);
            else if (CIL_Code(h) == CIL_DOP)
                for (int k = 1; k <= 3; ++k)
                    operand_as_value(h, k, nullptr);
        }
    }
    if (!items)
        return;
    CILNode* saved_items = MilGen_W.implicitDoItems;
    CILNode* saved_insert = MilGen_W.insertInList;
    // While this is set, MilGen_FlushSideEffects does not free the assignments it makes. The outer
    // value is restored afterwards because implied DOs can nest.
    MilGen_W.implicitDoItems = items;
    MilGen_W.insertInList = nullptr;
    MilGen_WalkExprList(items);
    MilGen_W.implicitDoItems = saved_items;
    MilGen_W.insertInList = saved_insert;
}

/* A length-checked substring's third operand becomes its length, end - start
 * + 1 but not below 0, in a temporary. */
void clip_substring_length(CILNode* substr, CILNode* end)
{
    CILNode* start = CIL_Op(substr, 2);
    if (!start)
        expr_error(__LINE__, "SUBSTRの２子がない");
    TypePair t;
    t.Attribute = 0;
    t.TypeCode = ATTR_KIND_INTEGER;
    Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
    CILNode* diff = MilGen_NewTyped(CIL_SUB, t);
    CILNode* length = MilGen_NewTyped(CIL_ADD, t);
    MilGen_Replace(end, length);
    MilGen_SetOperand(diff, 1, end);
    // The start stays in place as operand 2, so the subtraction gets a copy. MilGen_WalkName has
    // lowered it with takeOut set, so calls in it are already in temporaries and the copy does not
    // run them twice.
    MilGen_SetOperand(diff, 2, CIL_CopyTree(start));
    MilGen_SetOperand(length, 1, diff);
    MilGen_SetOperand(length, 2, MilGen_IntConstNode(1));
    CIL_DetachNode(length);
    CIL_SetOp(substr, 3, nullptr);
    DictSymbol* max = MilGen_RuntimeSymbol("_tk_max");
    Dict_SetSymbolType(&max->Attribute, t);
    CILNode* call = MilGen_NewTyped(CIL_SFUNC, t);
    CILNode* args = CIL_NewNode(CIL_ARGL);
    for (CILNode* v : {length, MilGen_IntConstNode(0)}) {
        CILNode* arg = MilGen_NewTyped(CIL_ARG, t);
        MilGen_SetOperand(arg, 1, v);
        CIL_ListAppend(args, arg);
    }
    MilGen_SetOperand(call, 1, args);
    MilGen_SetOperand(call, 2, MilGen_SymbolRef(max));
    MilGen_SetOperand(substr, 3, call);
    // Clears the check bit, as operand 3 is now a length. Left set, another walk over the node
    // would treat the length as an end position and clip it again.
    CwSet(substr, 1, Cw(substr, 1) & ~(1u << 28));
    call = MilGen_LowerSfunc(call);
    MilGen_TakeOut(call);
}

} // namespace

// Must run after MilGen_WalkFunction has reset the shared state and before the first expression.
// The stack lives outside MilGen_W, so assigning a new state does not empty it.
void MilGen_ResetExprState(void)
{
    pending_stack.clear();
    MilGen_W.takeOut = MilGen_W.noTakeOut = false;
    MilGen_W.implicitDoItems = MilGen_W.insertInList = nullptr;
    MilGen_W.currentDot = nullptr;
}

void MilGen_PushSideEffect(CILNode* n) { pending_stack.push_back(n); }
void MilGen_PopSideEffect(void)
{
    // An empty stack is normal here: a flush between push and pop has already stored the entry and
    // cleared the stack.
    if (!pending_stack.empty())
        pending_stack.pop_back();
}
void MilGen_DropSideEffects(void) { pending_stack.clear(); }

// Stores the waiting operands into temporaries, oldest first, and puts a reference to each
// temporary where the operand stood. The result stands for the newest entry, or is null if nothing
// was waiting.
CILNode* MilGen_FlushSideEffects(void)
{
    std::vector<CILNode*> entries;
    // Swapping leaves the shared stack empty before the first statement is built, so an operand is
    // not stored a second time by a flush that happens meanwhile.
    entries.swap(pending_stack);
    CILNode* last = nullptr;
    for (CILNode* n : entries) {
        const CILNode* p = CIL_Parent(n);
        // A constant cannot be changed by a later side effect, so it stays where it is, except as
        // the pointer of a PPNT.
        if (CIL_Code(n) == CIL_CNST && !(p && CIL_Code(p) == CIL_PPNT)) {
            last = n;
            continue;
        }
        CILNode* ref = MilGen_NewTempFor(n);
        if (opt_mil_gen_suppress_propagating_volatile_attribute == 1 || opt_mil_gen_suppress_propagating_volatile_attribute == 2) {
            // True when the value is the whole right side of an assignment standing directly in a
            // statement list. There the temporary loses volatile, and with option value 2 constant
            // as well.
            const bool rhs = p && CIL_Code(p) == CIL_ASGN && CIL_Op(p, 2) == n && CIL_Parent(p) &&
                             CIL_Code(CIL_Parent(p)) == CIL_STMTH;
            if (!CIsPointer(n) && rhs) {
                TypePair t = CType(ref);
                t.TypeCode &= ~(uint32_t)TYPECODE_IS_VOLATILE;
                if (opt_mil_gen_suppress_propagating_volatile_attribute == 2)
                    t.TypeCode &= ~(uint32_t)TYPECODE_IS_CONSTANT;
                CIL_SetNodeType(ref, t);
            }
        }
        if (CIL_Code(n) == CIL_FUNC && p && CIL_Code(p) == CIL_ARG && CIL_Code(ref) == CIL_TEMP)
            CwSet(ref, 1, Cw(ref, 1) | (1u << 22));
        MilGen_Replace(n, ref);
        CILNode* value = n;
        if (CIL_Code(n) == CIL_CONV && !CIsPointer(n) && CKind(n) == ATTR_KIND_INTEGER && CIL_Op(n, 1)) {
            CILNode* op = CIL_Op(n, 1);
            const int32_t a = CIntSize(n), b = CIntSize(op);
            // The assignment takes over a conversion that does not cross four bytes or that keeps
            // the size: short to int and long long to unsigned long long are dropped here, int to
            // long long is kept.
            if (CKind(op) == ATTR_KIND_INTEGER && !CIsPointer(op) && ((a <= 4 && b <= 4) || a == b)) {
                CIL_DetachNode(op);
                CIL_SetOp(n, 1, nullptr);
                MilGen_FreeTree(n);
                if (!opt_mil_gen_no_cast_deleted) {
                    TypePair t = CType(op);
                    t.TypeCode |= TYPECODE_CAST_IS_DELETED;
                    CIL_SetNodeType(op, t);
                }
                value = op;
            }
        }
        // The reference is part of the expression by now, so the assignment gets a copy of its own
        // as target.
        CILNode* asg = MilGen_MakeAssign(CIL_CopyTree(ref), value);
        MilGen_AppendStmt(asg, ref, MilGen_W.curBlock);
        if (!MilGen_W.implicitDoItems)
            MilGen_FreeTree(asg);
        last = ref;
    }
    return last;
}

// The node is pushed last and therefore leaves last, after the operands that come before it. That
// also makes the flush result the replacement for this node.
CILNode* MilGen_TakeOut(CILNode* n)
{
    MilGen_PushSideEffect(n);
    return MilGen_FlushSideEffects();
}

// Rewrites the expression in place and returns the node now standing for it; callers must go on
// with that node, as the old one may be freed. With used false the result is appended as a
// statement. Cases that pass used on to another function return directly, so that the statement is
// not appended twice.
CILNode* MilGen_WalkExpr(CILNode* n, bool used)
{
    note_flags(n);
    if (opt_mil_gen_optimize_cond_exp)
        n = MilGen_FoldCondToOne(n);
    /* the address of a function written &f; f alone, which the C front end
     * also writes for the function as a value, is taken by the identifier's
     * walk */
    if (opt_mil_gen_set_init_function_pointer && CIL_Code(n) == CIL_AMPER) {
        CILNode* target = CIL_Op(n, 1);
        if (target && CIL_Code(target) == CIL_ID && CSym(target) && Sym_Kind(CSym(target)) == KIND_FUNCTION)
            n = MilGen_MakeAddressStatic(n, CSym(target));
    }
    switch (CIL_Code(n)) {
    case CIL_FUNC:
        n = walk_call(n, false);
        break;
    case CIL_SFUNC:
        n = MilGen_LowerSfunc(n);
        break;
    case CIL_COMP:
    case CIL_SCOMP:
    case CIL_BCOMP:
        if (CIL_Code(n) != CIL_SCOMP)
            MilGen_BalanceOperands(n);
        operand_as_value(n, 1, nullptr);
        MilGen_DropSideEffects();
        operand_as_value(n, 2, nullptr);
        break;
    case CIL_SCAND:
    case CIL_SCOR:
        return MilGen_DivideShortCircuitValue(n, used);
    case CIL_NOT:
        n = walk_not(n, false, false);
        break;
    case CIL_ASGN:
    case CIL_SASGN:
    case CIL_BASGN:
        n = walk_assign(n, used);
        // A used assignment has already been spilled by walk_assign and must not reach the append
        // below.
        if (used)
            return n;
        break;
    case CIL_CONV:
        return walk_conv(n, used);
    case CIL_BCONV:
    case CIL_BNOT:
    case CIL_MINUS:
    case CIL_ROUND: {
        const TypePair t = CType(n);
        operand_as_value(n, 1, &t);
        break;
    }
    case CIL_AMPER:
        if (CIL_Op(n, 1))
            MilGen_WalkName(CIL_Op(n, 1));
        break;
    case CIL_EXPLST:
        return walk_sequence(n, used);
    case CIL_BAND:
    case CIL_BOR:
    case CIL_BXOR:
    case CIL_ADD:
    case CIL_SUB:
    case CIL_MUL:
    case CIL_DIV: {
        // Both operands are converted to the result type. The MOD and shift cases convert the left
        // one only and promote the right one by itself, so a shift count does not take on the type
        // of the shifted value.
        const TypePair t = CType(n);
        binary_operands(n, &t, &t);
        break;
    }
    case CIL_AADD: case CIL_ASUB: case CIL_AMUL: case CIL_ADIV: case CIL_AMOD: case CIL_ABOR: case CIL_ABAND:
    case CIL_ABXOR: case CIL_ASFTL: case CIL_ASFTR:
        if (!CIL_Op(n, 1) || !CIL_Op(n, 2))
            expr_error(__LINE__, "複合代入ノードの子が足りない");
        // Calls in the target go into temporaries before the expansion, because a compound
        // assignment both reads and writes its target while the source evaluates it once.
        with_take_out(true, [&] { return MilGen_WalkName(CIL_Op(n, 1)); });
        operand_as_value(n, 2, nullptr);
        n = MilGen_ExpandCompoundAssign(n, used);
        if (used)
            return n;
        break;
    case CIL_MOD:
    case CIL_SFTL:
    case CIL_SFTR: {
        const TypePair t = CType(n);
        binary_operands(n, &t, nullptr);
        break;
    }
    case CIL_POW:
        // The expansion gives an ordinary expression that has not been lowered yet, so it goes
        // through the whole walk again.
        if (opt_mil_gen_power_convert_exp && MilGen_IsFloatPow(n))
            return MilGen_WalkExpr(MilGen_ExpandPow(n), used);
        n = walk_pow_abs(n);
        break;
    case CIL_ABS:
        n = walk_pow_abs(n);
        break;
    case CIL_COND:
        return MilGen_DivideCondExpr(n, used);
    case CIL_LABRF:
        if (CILNode* op = CIL_Op(n, 1))
            if (CIL_Code(op) == CIL_ID)
                MilGen_WalkId(op);
        MilGen_AddAddressLabel(n);
        break;
    case CIL_ACNST:
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
        MilGen_WalkExprList(CIL_Op(n, 1));
        break;
    case CIL_STRUCT:
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
        MilGen_WalkExprList(CIL_Op(n, 1));
        if (CILNode* type = CIL_Op(n, 2))
            if (CIL_Code(type) == CIL_ID)
                MilGen_WalkId(type);
        break;
    case CIL_IBLOCK:
        return walk_stmt_expr(n, used);
    default:
        n = MilGen_WalkName(n);
        break;
    }
    if (!used && n) {
        // A finished statement has no operators left that could need the operands still waiting,
        // so they are dropped without being stored.
        MilGen_DropSideEffects();
        MilGen_AppendStmt(n, nullptr, MilGen_W.curBlock);
    }
    return n;
}

CILNode* MilGen_WalkName(CILNode* n)
{
    note_flags(n);
    switch (CIL_Code(n)) {
    case CIL_ATTR:
        operand_as_value(n, 1, nullptr);
        break;
    case CIL_ID:
        n = MilGen_WalkId(n);
        break;
    case CIL_CNST:
    case CIL_TEMP:
        break;
    case CIL_SLOT:
        if (CILNode* op = CIL_Op(n, 1))
            if (CIL_Code(op) == CIL_ID)
                MilGen_WalkId(op);
        break;
    case CIL_SUBSTR: {
        const bool checked = Cw(n, 1) & (1u << 28);
        if (CIL_Op(n, 1))
            MilGen_WalkName(CIL_Op(n, 1));
        // For a checked substring the start is used twice, in operand 2 and in the length, so its
        // calls have to be in temporaries first.
        with_take_out(checked || MilGen_W.takeOut, [&] { return operand_as_value(n, 2, nullptr); });
        CILNode* end = operand_as_value(n, 3, nullptr);
        if (checked && end)
            clip_substring_length(n, end);
        break;
    }
    case CIL_AINDX:
    case CIL_BINDX:
        if (CIL_Op(n, 1))
            MilGen_WalkName(CIL_Op(n, 1));
        operand_as_value(n, 2, nullptr);
        break;
    case CIL_PPNT: {
        CILNode* pointer = operand_as_value(n, 1, nullptr);
        // The pointer has to be a name of pointer type or an array. Something computed, such as p
        // + 1, is stored first and the temporary takes its place.
        if (pointer && !((is_name_class(CIL_Code(pointer)) && CIsPointer(pointer)) || CIsArray(pointer)))
            MilGen_TakeOut(pointer);
        if (CILNode* member = CIL_Op(n, 2))
            if (CIL_Code(member) == CIL_ID)
                MilGen_WalkId(member);
        break;
    }
    case CIL_HINDX:
        // The subscripts are lowered before the base, the opposite of AINDX and BINDX. A triplet
        // has up to three parts, and missing ones are passed over.
        if (CILNode* subscripts = CIL_Op(n, 2))
            for (CILNode* s = CIL_ListFirst(subscripts); s;) {
                CILNode* next = CIL_Next(s);
                if (CIL_Code(s) == CIL_TRIPLET) {
                    for (int i = 1; i <= 3; ++i)
                        operand_as_value(s, i, nullptr);
                } else {
                    MilGen_WalkExpr(MilGen_PromoteOperand(s), true);
                }
                s = next;
            }
        if (CIL_Op(n, 1))
            MilGen_WalkName(CIL_Op(n, 1));
        break;
    case CIL_DOT:
        return MilGen_LowerDot(n);
    default:
        expr_error(__LINE__, "nameクラス以外のノードが存在する");
    }
    return n;
}

/* The hidden result of a call, the last argument of a list that has a
 * return type, names where the result goes rather than a value. */
namespace {

bool is_hidden_result(const CILNode* n)
{
    const CILNode* arg = CIL_Parent(n);
    const CILNode* list = arg && CIL_Code(arg) == CIL_ARG ? CIL_Parent(arg) : nullptr;
    // Header bit 8 of the ARGL marks a list with a return type; then its last argument is the
    // hidden one. A function identifier there is left as it is by MilGen_WalkId.
    return list && CIL_Code(list) == CIL_ARGL && CHeaderBit(list, 8) && CIL_ListLast(list) == arg;
}

} // namespace

CILNode* MilGen_WalkId(CILNode* n)
{
    note_flags(n);
    DictSymbol* s = CSym(n);
    if (!opt_mil_gen_set_init_function_pointer || !s || Sym_Kind(s) != KIND_FUNCTION)
        return n;
    /* a function the node calls, jumps to or names as a member or type is no
     * address taken */
    const CILNode* p = CIL_Parent(n);
    const int32_t pc = p ? CIL_Code(p) : -1;
    if (pc == CIL_GOTO || pc == CIL_GOTOV || pc == CIL_FUNC || pc == CIL_SFUNC || pc == CIL_LABRF || pc == CIL_SLOT ||
        pc == CIL_PPNT || pc == CIL_STRUCT || pc == CIL_DOH || is_hidden_result(n))
        return n;
    return MilGen_MakeAddressStatic(n, s);
}

void MilGen_WalkExprList(CILNode* list)
{
    if (!list || CIL_Arity(list) != CIL_LIST)
        return;
    const bool saved_take_out = MilGen_W.takeOut;
    MilGen_W.takeOut = false;
    for (CILNode* e = CIL_ListFirst(list); e;) {
        // Taken before the insertion below, so the inserted statement, which is lowered right
        // there, is not visited a second time.
        CILNode* next = CIL_Next(e);
        CILNode* saved_insert = MilGen_W.insertInList;
        // Cleared for the element and restored after it, so a nested list cannot hand its
        // statement to the outer list or lose the one waiting there.
        MilGen_W.insertInList = nullptr;
        if (CIL_Code(e) == CIL_IMDO) {
            walk_implied_do(e);
        } else if (CIL_Code(e) == CIL_ASGN) {
            MilGen_WalkExpr(e, false);
        } else {
            e = MilGen_WalkExpr(MilGen_PromoteOperand(e), true);
        }
        if (CILNode* extra = MilGen_W.insertInList) {
            MilGen_W.insertInList = nullptr;
            insert_after_element(e, extra);
            MilGen_WalkExpr(extra, false);
        }
        MilGen_W.insertInList = saved_insert;
        e = next;
    }
    MilGen_W.takeOut = saved_take_out;
}

void MilGen_WalkArgList(CILNode* args)
{
    // Lists other than ARGL are searched recursively; their PARM elements are converted to the
    // PARM's own type in the same way as an ARG's value below.
    if (CIL_Code(args) != CIL_ARGL) {
        for (CILNode* e = CIL_Arity(args) == CIL_LIST ? CIL_ListFirst(args) : nullptr; e;) {
            CILNode* next = CIL_Next(e);
            if (CIL_Code(e) == CIL_PARM) {
                const TypePair t = CType(e);
                operand_as_value(e, 1, &t);
            } else if (CIL_Arity(e) == CIL_LIST) {
                MilGen_WalkArgList(e);
            }
            e = next;
        }
        return;
    }
    for (CILNode* a = CIL_ListFirst(args); a;) {
        CILNode* next = CIL_Next(a);
        if (CIL_Code(a) != CIL_ARG)
            expr_error(__LINE__, "ARGLの要素がARGでない");
        note_flags(a);
        const TypePair t = CType(a);
        operand_as_value(a, 1, &t);
        a = next;
    }
}

CILNode* MilGen_WalkCond(CILNode* n, bool top)
{
    if (!opt_mil_gen_get_out_func)
        return MilGen_WalkCondExpr(n, top);
    return with_take_out(true, [&] { return MilGen_WalkCondExpr(n, top); });
}

// Adds one open edge for each outcome, both from the block that is current after the condition was
// lowered. The targets are joined later by whoever divides the statement.
void MilGen_AddCondExits(void)
{
    MilGen_W.trueExits = MilGen_AppendEdges(MilGen_W.trueExits, MilGen_NewPendingEdge(MilGen_W.curBlock, EDGE_TAKEN));
    MilGen_W.falseExits =
        MilGen_AppendEdges(MilGen_W.falseExits, MilGen_NewPendingEdge(MilGen_W.curBlock, EDGE_NOT_TAKEN));
}

// Lowers a condition; top is set for the outermost one, which alone leaves exit edges. Operands
// are walked with top false, so a & b leaves one pair of exits and not three.
CILNode* MilGen_WalkCondExpr(CILNode* n, bool top)
{
    note_flags(n);
    switch (CIL_Code(n)) {
    case CIL_COUNT:
        expr_error(__LINE__, "ITRATの子ども以外にCOUNTがある");
    case CIL_FUNC:
        n = walk_call(n, true);
        break;
    case CIL_SFUNC:
        n = MilGen_LowerSfunc(n);
        break;
    case CIL_COMP:
    case CIL_BCOMP:
    case CIL_SCOMP:
        if (CIL_Code(n) != CIL_SCOMP)
            MilGen_BalanceOperands(n);
        operand_as_value(n, 1, nullptr);
        MilGen_DropSideEffects();
        operand_as_value(n, 2, nullptr);
        break;
    case CIL_TCHK:
    case CIL_SZCHK:
        if (CIL_Op(n, 1))
            MilGen_WalkName(CIL_Op(n, 1));
        break;
    case CIL_SCAND:
    case CIL_SCOR:
        // Returns without adding exits here, because a short-circuit operator tests its operands
        // in blocks of their own.
        return MilGen_DivideShortCircuitCond(n);
    case CIL_NOT:
        return walk_not(n, true, top);
    case CIL_CONV: {
        CILNode* op = CIL_Op(n, 1);
        if (!op)
            expr_error(__LINE__, "CONVノードに子がない");
        op = MilGen_WalkCondExpr(op, false);
        if (CKind(n) == ATTR_KIND_INTEGER && op && CKind(op) == ATTR_KIND_INTEGER && !CIsArray(n))
            n = MilGen_TakeOut(n);
        break;
    }
    case CIL_BAND:
    case CIL_BOR:
    case CIL_BXOR: {
        CILNode* left = CIL_Op(n, 1) ? MilGen_WalkCondExpr(CIL_Op(n, 1), false) : nullptr;
        if (left && opt_mil_gen_correct_evaluate_sequence)
            MilGen_PushSideEffect(left);
        if (CIL_Op(n, 2))
            MilGen_WalkCondExpr(CIL_Op(n, 2), false);
        if (left && opt_mil_gen_correct_evaluate_sequence)
            MilGen_PopSideEffect();
        break;
    }
    case CIL_BNOT:
        if (CIL_Op(n, 1))
            MilGen_WalkCondExpr(CIL_Op(n, 1), false);
        break;
    case CIL_ACNST:
        MilGen_FuncFlags() |= FUNC_NEEDS_ARRAY_RUNTIME;
        MilGen_WalkExprList(CIL_Op(n, 1));
        break;
    default:
        /* a plain value tested against zero: names directly, other
         * expressions as values */
        n = is_name_class(CIL_Code(n)) ? MilGen_WalkName(n) : MilGen_WalkExpr(n, true);
        break;
    }
    if (top) {
        MilGen_AddCondExits();
        // A statement is waiting to be placed after the current one, so the condition's value is
        // fixed in a temporary first. Conditions of a WHERE are left in place.
        if (MilGen_W.insertAfter && n) {
            const CILNode* p = CIL_Parent(n);
            if (!(p && CIL_Code(p) == CIL_WHERE))
                n = MilGen_TakeOut(n);
        }
    }
    return n;
}

// Negates in place where it can and returns the node now standing for the condition. AND and OR
// become each other with both operands negated, so !(a == b && c) ends as a != b || c == 0.
CILNode* MilGen_NegateCond(CILNode* n)
{
    switch (CIL_Code(n)) {
    case CIL_COMP:
    case CIL_SCOMP: {
        const uint32_t w = Cw(n, 1);
        // The six condition codes are arranged so that opposites add up to 5: 0 and 5, 1 and 4, 2
        // and 3. A bit comparison has only 0 and 1, which swap below.
        const uint32_t c = (w >> 20) & 0xF;
        if (c > 5)
            expr_error(__LINE__, CIL_Code(n) == CIL_COMP ? "compの条件がおかしい" : "scompの条件がおかしい");
        CwSet(n, 1, (w & ~(0xFu << 20)) | ((5 - c) << 20));
        return n;
    }
    case CIL_BCOMP: {
        const uint32_t w = Cw(n, 1);
        const uint32_t c = (w >> 20) & 3;
        if (c > 1)
            expr_error(__LINE__, "bcompの条件がおかしい");
        CwSet(n, 1, (w & ~(3u << 20)) | ((1 - c) << 20));
        return n;
    }
    case CIL_SCAND:
    case CIL_SCOR: {
        CILNode* other = MilGen_NewTyped(CIL_Code(n) == CIL_SCAND ? CIL_SCOR : CIL_SCAND, CType(n));
        for (int i = 1; i <= 2; ++i) {
            CILNode* op = CIL_Op(n, i);
            if (!op)
                continue;
            CIL_DetachNode(op);
            CIL_SetOp(n, i, nullptr);
            MilGen_SetOperand(other, i, op);
            // The result can be ignored: the operand already hangs in the new node, and a nested
            // AND or OR replaces itself there. The loop below therefore reads the operands again.
            MilGen_NegateCond(op);
        }
        MilGen_Replace(n, other);
        MilGen_FreeTree(n);
        for (int i = 1; i <= 2; ++i)
            if (CILNode* op = CIL_Op(other, i))
                if (!is_comparison(CIL_Code(op))) {
                    /* a plain value x negates to x == 0 */
                    CILNode* comp = MilGen_NewTyped(CIL_COMP, CType(other));
                    CwSet(comp, 1, 3u << 20);
                    MilGen_Replace(op, comp);
                    CIL_SetParent(op, nullptr);
                    MilGen_SetOperand(comp, 1, op);
                    MilGen_SetOperand(comp, 2, MilGen_IntConstNode(0));
                }
        return other;
    }
    default:
        return n;
    }
}
