/*
 * MIL has no compound assignment and no short-circuit operator.  A compound
 * assignment becomes target = target op value (with a temporary for its value
 * when that is used: the new value for the prefix forms, the old one for the
 * postfix increment and decrement), and a logical and / or becomes a chain of
 * conditional blocks: as a branch condition its exits join the enclosing
 * condition's, as a value it sets a temporary to 0 or 1.
 */
#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

// Does not return, so the switch defaults and operand checks that call it need no fallback value
// or recovery path.
[[noreturn]] void node_error(int line, const char* text)
{
    LogicalError("MilGen/cil_expand_node", line, 1, text, nullptr);
}

int32_t operation_of(int32_t compound)
{
    switch (compound) {
    case CIL_AADD: return CIL_ADD;
    case CIL_ASUB: return CIL_SUB;
    case CIL_AMUL: return CIL_MUL;
    case CIL_ADIV: return CIL_DIV;
    case CIL_AMOD: return CIL_MOD;
    case CIL_ABOR: return CIL_BOR;
    case CIL_ABAND: return CIL_BAND;
    case CIL_ABXOR: return CIL_BXOR;
    case CIL_ASFTL: return CIL_SFTL;
    case CIL_ASFTR: return CIL_SFTR;
    default: node_error(__LINE__, "複合代入ノード以外のノードが存在する");
    }
}

int32_t kind_of(TypePair t) { return Attr_KindOfTypeCode(t.TypeCode); }

// Unlinks operand i and empties its slot, so that n can be freed later while the caller goes on
// using the operand. A missing operand gives nullptr, which callers must test for.
CILNode* detach_operand(CILNode* n, int i)
{
    CILNode* op = CIL_Op(n, i);
    if (!op)
        return nullptr;
    CIL_DetachNode(op);
    CIL_SetOp(n, i, nullptr);
    return op;
}

CILNode* assignment(CILNode* target, CILNode* value)
{
    const int32_t k = CKind(target);
    if (k == ATTR_KIND_STRING)
        node_error(__LINE__, "複合代入の属性が不正");
    return MilGen_MakeAssign(target, value);
}

/* Appends a detached statement to the current block. */
void append_alone(CILNode* stmt)
{
    // The holder lives only for the append. It takes word 1 from the current line holder, or 0
    // when there is none, and is freed once the statement is in the block.
    CILNode* holder = CIL_NewNode(CIL_STMTH);
    CwSet(holder, 1, MilGen_W.curLineHolder ? Cw(MilGen_W.curLineHolder, 1) : 0);
    CIL_ListAppend(holder, stmt);
    MilGen_AppendStmt(stmt, nullptr, MilGen_W.curBlock);
    MilGen_FreeTree(holder);
}

// Only integer types other than signed int and pointer are retyped here. For the rest, the node
// stays as MilGen_IntConstNode made it. Callers pass 0 or 1.
CILNode* constant_of_type(int32_t value, TypePair type)
{
    CILNode* c = MilGen_IntConstNode(value);
    const int32_t code = Attr_CodeOfType(type);
    if (kind_of(type) == ATTR_KIND_INTEGER && code != ATTR_SIGNED_INT_4 && code != ATTR_POINTER) {
        CIL_SetWord(c, 4, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(code, (uint32_t)value, 0)));
        CIL_SetNodeType(c, type);
    }
    return c;
}

} // namespace

// Integer, fixed and accum types must agree in size and signedness, floats in class. For other
// kinds an equal kind is enough, so two strings compare as the same.
bool MilGen_SameArithType(TypePair a, TypePair b)
{
    const int32_t k = kind_of(a);
    if (k != kind_of(b))
        return false;
    if (k == ATTR_KIND_INTEGER || k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM)
        return Attr_IntByteSize(a.Attribute) == Attr_IntByteSize(b.Attribute) &&
               (a.Attribute & ATTRIB_IS_SIGNED) == (b.Attribute & ATTRIB_IS_SIGNED);
    if (k == ATTR_KIND_FLOAT)
        return Attr_FloatClass(a.Attribute) == Attr_FloatClass(b.Attribute);
    return true;
}

// Picks the operand whose type the operation will have; nothing is built or changed. For integers
// the larger size wins, and at equal size the unsigned one: signed 4 with unsigned 2 gives the
// signed 4, signed 4 with unsigned 4 the unsigned. There is no promotion, so two 2-byte operands
// stay at 2 bytes. Integers do not mix with fixed or accum.
CILNode* MilGen_ArithResultNode(CILNode* a, CILNode* b)
{
    const TypePair ta = CType(a), tb = CType(b);
    const int32_t ka = kind_of(ta), kb = kind_of(tb);
    const int32_t sa = Attr_IntByteSize(ta.Attribute), sb = Attr_IntByteSize(tb.Attribute);
    switch (ka) {
    case ATTR_KIND_INTEGER:
    case ATTR_KIND_BIT_STRING:
        if (kb == ATTR_KIND_INTEGER || kb == ATTR_KIND_BIT_STRING) {
            if (sa != sb)
                return sa > sb ? a : b;
            const bool ua = !(ta.Attribute & ATTRIB_IS_SIGNED), ub = !(tb.Attribute & ATTRIB_IS_SIGNED);
            return ua || !ub ? a : b;
        }
        if (kb == ATTR_KIND_FLOAT)
            return b;
        node_error(__LINE__, "複合代入文ノードの2子が不正");
    case ATTR_KIND_FLOAT:
        if (kb == ATTR_KIND_INTEGER || kb == ATTR_KIND_FIXED || kb == ATTR_KIND_ACCUM)
            return a;
        if (kb == ATTR_KIND_FLOAT)
            return Attr_FloatClass(tb.Attribute) > Attr_FloatClass(ta.Attribute) ? b : a;
        node_error(__LINE__, "複合代入文ノードの2子が不正");
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
        if (kb == ATTR_KIND_FLOAT)
            return b;
        if (kb == ATTR_KIND_FIXED || kb == ATTR_KIND_ACCUM) {
            if (sa != sb)
                return sa > sb ? a : b;
            if (ka == kb)
                return a;
            // At equal size neither kind is the wider one, so there is no result type to choose.
            node_error(__LINE__, "__accum <-> long __fixedの演算は不可");
        }
        node_error(__LINE__, "複合代入文ノードの2子が不正");
    default:
        node_error(__LINE__, "複合代入文ノードの1子が不正");
    }
}

namespace {

bool wide_integer(TypePair t)
{
    return Attr_KindOfTypeCode(t.TypeCode) == ATTR_KIND_INTEGER && !(t.TypeCode & TYPECODE_IS_POINTER) &&
           Attr_IntByteSize(t.Attribute) > 4;
}

bool narrow_integer(TypePair t)
{
    return Attr_KindOfTypeCode(t.TypeCode) == ATTR_KIND_INTEGER && !(t.TypeCode & TYPECODE_IS_POINTER) &&
           Attr_IntByteSize(t.Attribute) <= 4;
}

} // namespace

// Detaches both operands, builds target op value in the operation's type, converts that to the
// compound's type and stores it. Node n is freed; the returned node, the assignment or the
// temporary, stands in its place.
CILNode* MilGen_ExpandCompoundAssign(CILNode* n, bool valueUsed)
{
    MilGen_FlushSideEffects();
    const int32_t code = CIL_Code(n);
    const int32_t op_code = operation_of(code);
    const bool shift = op_code == CIL_SFTL || op_code == CIL_SFTR;
    const TypePair compound_type = CType(n);
    CILNode* target = detach_operand(n, 1);
    CILNode* value = detach_operand(n, 2);
    if (!target || !value)
        node_error(__LINE__, "複合代入ノードの子が足りない");

    // With the option on, a target whose type differs from the compound's is read through a cast
    // to that type. The flag tells this added cast from a CIL_ATTR that was already on the target.
    bool wrapped = false;
    if (opt_mil_gen_support_lvalue_cast && !MilGen_SameArithType(compound_type, CType(target))) {
        CILNode* cast = MilGen_NewTyped(CIL_ATTR, compound_type);
        MilGen_SetOperand(cast, 1, target);
        target = cast;
        wrapped = true;
    }
    // A shift takes its type from the target alone, so an 8-byte count does not widen a 4-byte
    // shift.
    const TypePair op_type = shift ? CType(target) : CType(MilGen_ArithResultNode(target, value));
    CILNode* op = MilGen_NewTyped(op_code, op_type);
    const uint32_t bit23 = 1u << 23;
    if (((CHeader(target) | CHeader(value)) & bit23) && !(CHeader(op) & bit23))
        CwSet(op, 0, CHeader(op) | bit23);

    CILNode* left;
    // The store goes to the operand under the CIL_ATTR, never to the cast itself. The read keeps
    // the cast only if it was added above; its copy was made with an empty slot and so needs its
    // own copy of the inner tree.
    if (CIL_Code(target) == CIL_ATTR) {
        CILNode* inner = detach_operand(target, 1);
        left = wrapped ? CIL_CopyTree(target) : CIL_CopyTree(inner);
        if (wrapped)
            MilGen_SetOperand(left, 1, CIL_CopyTree(inner));
        MilGen_FreeTree(target);
        target = inner;
    } else {
        left = CIL_CopyTree(target);
    }
    // Gives op a parent while conversions may put another node above it. The result has to be
    // detached before the holder is freed, or it would go with it.
    CILNode* holder = CIL_NewNode(CIL_STMTH);
    CIL_ListAppend(holder, op);
    MilGen_SetOperand(op, 1, left);
    MilGen_SetOperand(op, 2, value);
    left = MilGen_ConvertTo(op_type, left);
    /* a target narrower than a long long operation is widened explicitly:
     * MIL leaves conversions between 4- and 8-byte integers implicit, and
     * the 64-bit operations take both operands as long long */
    if (!shift && wide_integer(op_type) && narrow_integer(CType(left)))
        MilGen_WrapConv(op_type, left);
    if (shift && !opt_mil_gen_convert_shift_operand_type)
        MilGen_PromoteOperand(value);
    else
        MilGen_ConvertTo(op_type, value);
    // For a 1-byte target and a signed 4-byte value, the operation runs in 4 bytes and is brought
    // back to the compound's type here.
    CILNode* result = MilGen_ConvertTo(compound_type, op);
    CIL_DetachNode(result);
    MilGen_FreeTree(holder);

    // Bit 20 of word 1 marks the postfix form, and counts only for add and subtract.
    const bool postfix = (code == CIL_AADD || code == CIL_ASUB) && (Cw(n, 1) & (1u << 20));
    if (!valueUsed) {
        CILNode* asg = assignment(target, result);
        MilGen_Replace(n, asg);
        MilGen_FreeTree(n);
        return asg;
    }
    CILNode* temp = MilGen_NewTempFor(n);
    if (CKind(temp) == ATTR_KIND_STRING)
        node_error(__LINE__, "複合代入の属性が不正");
    CILNode* copy = MilGen_MakeAssign(CIL_CopyTree(temp), CIL_CopyTree(target));
    CILNode* asg = assignment(target, result);
    // The copy reads the target, so its place decides the value. With x at 5, x++ copies 5 and
    // then stores 6, while ++x stores 6 and then copies 6.
    if (postfix) {
        append_alone(copy);
        append_alone(asg);
    } else {
        append_alone(asg);
        append_alone(copy);
    }
    MilGen_Replace(n, temp);
    MilGen_FreeTree(n);
    return temp;
}

namespace {

// Branch edges of a condition that do not have a destination block yet, split by outcome.
struct Exits {
    BBlockEdge* trueExits;
    BBlockEdge* falseExits;
};

// Empties the shared lists as it reads them, so the next condition starts with none and its exits
// do not mix with these.
Exits take_exits()
{
    Exits e{MilGen_W.trueExits, MilGen_W.falseExits};
    MilGen_W.trueExits = MilGen_W.falseExits = nullptr;
    return e;
}

/* Walks a condition under its own IF and appends the IF to the current block. */
void condition_block(CILNode* cond)
{
    // The IF must be the parent before the walk, because a nested short circuit insists on one. It
    // is appended after the walk, so blocks split off by nested operators come first.
    CILNode* test = CIL_NewNode(CIL_IF);
    MilGen_SetOperand(test, 1, cond);
    MilGen_WalkCondExpr(cond, true);
    append_alone(test);
    MilGen_CloseBlock();
}

} // namespace

// For a && b the temporary is set to 0 and a is tested; if a and then b hold, a separate block
// sets it to 1, and all paths meet in a new block. For a || b the constants and the exits swap
// roles. Returns the temporary, or nullptr when the value is unused.
CILNode* MilGen_DivideShortCircuitValue(CILNode* n, bool valueUsed)
{
    MilGen_FlushSideEffects();
    const bool is_and = CIL_Code(n) == CIL_SCAND;
    CILNode* left = detach_operand(n, 1);
    CILNode* right = detach_operand(n, 2);
    if (!left || !right)
        node_error(__LINE__, "ショートサーキットノードの子が足りない");
    CILNode* temp = nullptr;
    CILNode* second = nullptr;
    // Exits already gathered for an enclosing condition are put away here and restored before the
    // final block starts.
    const Exits saved = take_exits();
    if (valueUsed) {
        temp = MilGen_NewTempFor(n);
        MilGen_Replace(n, temp);
        append_alone(MilGen_MakeAssign(CIL_CopyTree(temp), constant_of_type(is_and ? 0 : 1, CType(temp))));
        second = MilGen_MakeAssign(CIL_CopyTree(temp), constant_of_type(is_and ? 1 : 0, CType(temp)));
    } else {
        CIL_DetachNode(n);
    }
    MilGen_FreeTree(n);

    condition_block(left);
    Exits l = take_exits();
    // The outcome that leaves the result open leads into the right operand's block; the deciding
    // one is kept aside to skip it.
    MilGen_W.pendingEdges = is_and ? l.trueExits : l.falseExits;
    BBlockEdge* aside = is_and ? l.falseExits : l.trueExits;
    MilGen_StartBlock();
    condition_block(right);
    Exits r = take_exits();
    // Without a value both operands are evaluated only for their effects, so every exit leads to
    // the same following block.
    if (!valueUsed) {
        MilGen_W.pendingEdges = MilGen_AppendEdges(r.trueExits, r.falseExits);
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, aside);
    } else {
        MilGen_W.pendingEdges = is_and ? r.trueExits : r.falseExits;
        aside = MilGen_AppendEdges(aside, is_and ? r.falseExits : r.trueExits);
        MilGen_StartBlock();
        append_alone(second);
        // The block that sets the second constant runs on into the join, where the edges kept
        // aside arrive with the first constant still in the temporary.
        MilGen_FallThrough();
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, aside);
    }
    MilGen_W.trueExits = saved.trueExits;
    MilGen_W.falseExits = saved.falseExits;
    MilGen_StartBlock();
    return temp;
}

// No temporary and no join block here: the right operand replaces n under the parent IF, which the
// caller still has to append. The left operand gets an IF and block of its own.
CILNode* MilGen_DivideShortCircuitCond(CILNode* n)
{
    CILNode* parent = CIL_Parent(n);
    if (!parent || CIL_Code(parent) != CIL_IF)
        node_error(__LINE__, "ショートサーキットノードの親がifでない");
    const bool is_and = CIL_Code(n) == CIL_SCAND;
    CILNode* left = detach_operand(n, 1);
    CILNode* right = detach_operand(n, 2);
    if (!left || !right)
        node_error(__LINE__, "ショートサーキットノードの子が足りない");
    const Exits saved = take_exits();
    condition_block(left);
    Exits l = take_exits();
    MilGen_W.pendingEdges = is_and ? l.trueExits : l.falseExits;
    BBlockEdge* aside = is_and ? l.falseExits : l.trueExits;
    MilGen_StartBlock();
    MilGen_Replace(n, right);
    MilGen_FreeTree(n);
    // Restored before the right operand is walked, so that the edges appended below extend the
    // enclosing condition's lists.
    MilGen_W.trueExits = saved.trueExits;
    MilGen_W.falseExits = saved.falseExits;
    CILNode* r = MilGen_WalkCondExpr(right, true);
    // A false left operand decides an and, so its edges join the false exits; for an or, the true
    // edges join the true exits.
    if (is_and)
        MilGen_W.falseExits = MilGen_AppendEdges(MilGen_W.falseExits, aside);
    else
        MilGen_W.trueExits = MilGen_AppendEdges(MilGen_W.trueExits, aside);
    return r;
}
