/*
 * Complex expression expansion: the statement and expression dispatch, the
 * pair tables, conversions, additive operators, comparisons, conditions, calls
 * and the hoisting of operands that are evaluated more than once.
 */
#include <string_view>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "ComplexExpand/complex_expand.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"

// Rewrites one statement at a time from complex arithmetic into floating or whole-structure form.
// ComplexExpand_ExpandStatement picks the part flags in Cx, and ComplexExpand_ExpandExpression
// recurses through the operands under them, sending names, products, quotients and intrinsics to
// their own routines. With both flags set, each operator pushes a pair table, lets its operands
// record their imaginary nodes there, and closes it, which records its own pair one table further
// down. Cx.anchor must head the current statement before anything is hoisted or inserted. Helpers
// replace nodes in place, so callers read operands again from the parent after expanding them.
CxState Cx;

namespace {

// Nothing is restored on scope exit: the holder has to call restore() on each path that returns to
// a caller relying on its flags.
struct SavedFlags {
    bool re, im;
    SavedFlags() : re(Cx.is_real), im(Cx.is_imag) {}
    void restore() const { Cx.is_real = re; Cx.is_imag = im; }
};

bool AnyFlag() { return Cx.is_real || Cx.is_imag; }
bool BothFlags() { return Cx.is_real && Cx.is_imag; }
void SetFlags(bool re, bool im) { Cx.is_real = re; Cx.is_imag = im; }

bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

TypePair TypeOf(const ILNode* n) { return IL_GetNodeType(n); }

/* Applies every pair of the top table to the tree it was made from: each real
 * node is replaced by its imaginary counterpart and freed. */
void ApplyTopPairs()
{
    for (auto& [re, im] : Cx.pairs.back()) {
        Cx_Replace(re, im);
        IL_FreeTree(re);
    }
    Cx.pairs.back().clear();
}

// With one flag the operands turn into that part in place and n only needs its type changed. With
// both, n ends up as the real version and the operands' imaginary nodes wait in the table pushed
// here. For (a + b) + c the inner ADD closes first and records its pair in the outer ADD's table,
// where the outer close finds it as a leaf.
ILNode* ExpandBinaryPart(ILNode* n)
{
    const bool both = BothFlags();
    if (both)
        ComplexExpand_PushPairTable();
    Cx_Expr(IL_Op(n, 1), false);
    Cx_Expr(IL_Op(n, 2), false);
    // Without flags the operator is an ordinary real one and keeps its type.
    if (AnyFlag())
        ComplexExpand_ToPartType(n);
    if (both)
        return ComplexExpand_ClosePair(n);
    return n;
}

ILNode* ExpandUnaryPart(ILNode* n)
{
    const bool both = BothFlags();
    if (both)
        ComplexExpand_PushPairTable();
    Cx_Expr(IL_Op(n, 1), false);
    if (AnyFlag())
        ComplexExpand_ToPartType(n);
    if (both)
        return ComplexExpand_ClosePair(n);
    return n;
}

/* A CONV whose operand already has the CONV's floating type is removed. */
ILNode* DropSameConv(ILNode* conv)
{
    ILNode* x = IL_Op(conv, 1);
    const TypePair ct = TypeOf(conv), xt = TypeOf(x);
    // The comparison uses the type codes after expansion, so it holds only once the operand has
    // been turned into a part. A pointer is excluded because its kind bits describe what it points
    // to.
    if (Attr_KindOfTypeCode(ct.TypeCode) != ATTR_KIND_FLOAT || Attr_KindOfTypeCode(xt.TypeCode) != ATTR_KIND_FLOAT ||
        (xt.TypeCode & TYPECODE_IS_POINTER) || Attr_FloatClass(ct.Attribute) != Attr_FloatClass(xt.Attribute))
        return conv;
    /* A copy takes the CONV's place: a node moved out of the statement would
     * lose its data-flow reference record. */
    x = IL_CopyTree(x);
    Cx_Replace(conv, x);
    IL_FreeTree(conv);
    // The copy keeps its own type but is marked as having lost a cast. Cx_NewTempOfType clears
    // that mark again, so a temporary made from this node does not inherit it.
    IL_SetNodeType(x, xt.Attribute, xt.TypeCode | TYPECODE_CAST_IS_DELETED);
    return x;
}

ILNode* ExpandConv(ILNode* conv)
{
    ILNode* x = IL_Op(conv, 1);
    // No part is wanted, so the CONV yields a plain value. Converting a complex operand to real
    // keeps only its real part, hence the operand is expanded with IsReal alone.
    if (!AnyFlag()) {
        if (Cx_IsComplex(x)) {
            Cx.changed = true;
            SetFlags(true, false);
            Cx_Expr(x, false);
            SetFlags(false, false);
            return DropSameConv(conv);
        }
        Cx_Expr(x, false);
        return conv;
    }
    // The CONV stays and converts each part separately: closing the pair copies it, and the copy
    // gets the imaginary operand.
    if (Cx_IsComplex(x)) { /* a change of precision */
        const bool both = BothFlags();
        if (both)
            ComplexExpand_PushPairTable();
        Cx_Expr(x, false);
        ComplexExpand_ToPartType(conv);
        return both ? ComplexExpand_ClosePair(conv) : conv;
    }
    /* a real value made complex: its imaginary part is zero */
    const int32_t precision = Cx_Precision(conv);
    const bool re = Cx.is_real, im = Cx.is_imag;
    // The operand is a real value, and a part flag reaching it would make its expansion treat it
    // as complex. The flags are put back afterwards because the code below still chooses by them.
    SetFlags(false, false);
    Cx_Expr(x, false);
    SetFlags(re, im);
    ComplexExpand_ToPartType(conv);
    ILNode* result = DropSameConv(conv);
    if (!im)
        return result;
    ILNode* zero = Cx_FloatZero(precision);
    // Only the imaginary part is wanted, so the zero takes the place of the whole converted value
    // and that tree is freed.
    if (!re) {
        Cx_Replace(result, zero);
        IL_FreeTree(result);
        return zero;
    }
    // No table was pushed here, so the pair goes straight into the enclosing operator's table. In
    // z + (complex)r the real version becomes z.re + r and the imaginary one z.im + 0.0.
    Cx_RecordPair(result, zero);
    return result;
}

// A complex comparison becomes two floating ones joined by a bit operator. Equality needs both
// parts equal, so a == b gives (a.re == b.re) AND (a.im == b.im). Other relations are joined by
// OR, so a != b gives (a.re != b.re) OR (a.im != b.im). The flags must be clear on entry, since
// the result of a comparison has no parts.
ILNode* ExpandComparison(ILNode* comp)
{
    if (AnyFlag())
        Cx_Error("ComplexExpand/special_node_change", __LINE__, "COMPに対して複素数処理が指定された");
    if (!Cx_IsComplex(IL_Op(comp, 1))) {
        Cx_Expr(IL_Op(comp, 1), false);
        Cx_Expr(IL_Op(comp, 2), false);
        return comp;
    }
    Cx.changed = true;
    SetFlags(true, true);
    ComplexExpand_PushPairTable();
    Cx_Expr(IL_Op(comp, 1), false);
    Cx_Expr(IL_Op(comp, 2), false);
    SetFlags(false, false);
    /* the operands are parts now: close with a table of our own below the top */
    ComplexExpand_PushPairTable();
    // After the swap the operands' pairs are on top and an empty table lies below.
    // ComplexExpand_ClosePair consumes the top one and records the comparison's own pair in the
    // empty one, from which it is taken at once, so the enclosing statement's table never sees it.
    Cx.pairs[Cx.pairs.size() - 1].swap(Cx.pairs[Cx.pairs.size() - 2]);
    ILNode* real_comp = ComplexExpand_ClosePair(comp);
    ILNode* imag_comp = Cx_TakeImag(real_comp);
    ComplexExpand_PopPairTable();
    const TypePair t = TypeOf(real_comp);
    const int32_t relation = IL_Word32(real_comp, CX_WORD_COMP_RELATION);
    ILNode* join = IL_NewNode(relation == CX_COMP_EQ ? IL_BIT_AND : IL_BIT_OR);
    IL_SetNodeType(join, t.Attribute, t.TypeCode);
    // The join has to take the comparison's place in the tree first; that detaches real_comp so it
    // can become an operand of the join.
    Cx_Replace(real_comp, join);
    IL_SetOp(join, 1, real_comp);
    IL_SetParent(real_comp, join);
    IL_SetOp(join, 2, imag_comp);
    IL_SetParent(imag_comp, join);
    return join;
}

// The arguments are expanded first, under flags of their own that are restored afterwards, so the
// flags tested next still describe the call's result. A complex result becomes a structure value:
// a caller wanting the whole gets the call itself, a caller wanting parts gets references into a
// structure variable that receives it.
ILNode* ExpandCall(ILNode* call, bool* whole)
{
    if (ILNode* list = IL_Op(call, 1))
        ComplexExpand_ExpandArguments(list);
    if (AnyFlag()) {
        // The precision must be read before the type changes, because ComplexExpand_ToStructType
        // overwrites the attribute with the byte size. Sizes 8, 16 and 32 all have zero low three
        // bits, so Cx_Precision would then return 0.
        const int32_t precision = Cx_Precision(call);
        ComplexExpand_ToStructType(call);
        IL_SetWord32(call, CX_WORD_CALL_FLAGS, IL_Word32(call, CX_WORD_CALL_FLAGS) | CX_CALL_IS_ORIGINALLY_COMPLEX);
        if (!*whole)
            return ComplexExpand_CallToStructVariable(precision, call);
        *whole = false; /* already a whole structure value */
    }
    if (Cx.hoist)
        return Cx_Hoist(call);
    return call;
}

} // namespace

/* --- Helpers ------------------------------------------------------------------ */
bool Cx_IsComplex(const ILNode* node)
{
    if (!node || !IL_KindTable[IL_Kind(node)].typed)
        return false;
    const TypePair t = IL_GetNodeType(node);
    // A pointer to complex carries the complex kind too, but it is an ordinary scalar to the
    // expansion and must not be split.
    return Attr_KindOfTypeCode(t.TypeCode) == ATTR_KIND_COMPLEX && !(t.TypeCode & TYPECODE_IS_POINTER);
}

int32_t Cx_Precision(const ILNode* node)
{
    if (!node || !IL_KindTable[IL_Kind(node)].typed)
        return 0; /* an untyped node has no attribute word */
    return (int32_t)(IL_GetNodeType(node).Attribute & 7);
}

// The attribute is left alone, so the part keeps the precision of the complex value.
void ComplexExpand_ToPartType(ILNode* node)
{
    const TypePair t = IL_GetNodeType(node);
    const uint32_t code = (t.TypeCode & ~(uint32_t)(TYPECODE_KIND_MASK | TYPECODE_IS_STRUCTURE)) | ATTR_KIND_FLOAT;
    IL_SetNodeType(node, t.Attribute, code);
}

// The attribute changes meaning here, from a precision code to a size in bytes, so this must run
// at most once on a node.
void ComplexExpand_ToStructType(ILNode* node)
{
    const TypePair t = IL_GetNodeType(node);
    const int32_t size = ComplexExpand_ByteSize((int32_t)(t.Attribute & 7));
    const uint32_t code = (t.TypeCode & ~(uint32_t)TYPECODE_KIND_MASK) | ATTR_KIND_STRING | TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(node, (uint32_t)size, code);
}

ILNode* Cx_Replace(ILNode* old_node, ILNode* neu)
{
    // A node without a parent has no place to hand over; neu is then simply returned and the old
    // node stays untouched.
    if (old_node == neu || !IL_Parent(old_node))
        return neu;
    IL_SwapNodes(old_node, neu);
    return neu;
}

ILNode* Cx_Unary(int32_t kind, ILNode* a, const ILNode* type_of)
{
    ILNode* n = IL_NewNode(kind);
    const TypePair t = IL_GetNodeType(type_of);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    return n;
}

ILNode* Cx_Binary(int32_t kind, ILNode* a, ILNode* b, const ILNode* type_of)
{
    ILNode* n = Cx_Unary(kind, a, type_of);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    return n;
}

ILNode* Cx_NewTempOfType(TypePair t)
{
    ILNode* n = IL_NewNode(IL_TEMP);
    IL_SetNodeType(n, t.Attribute, t.TypeCode & ~(uint32_t)TYPECODE_CAST_IS_DELETED);
    return n;
}

ILNode* Cx_NewTempOfType(const ILNode* type_of) { return Cx_NewTempOfType(IL_GetNodeType(type_of)); }

ILNode* Cx_IdOf(DictSymbol* symbol)
{
    ILNode* id = IL_NewNode(IL_ID);
    IL_SetWordPtr(id, IL_WORD_SYMBOL, symbol);
    const uint32_t code = (uint32_t)Sym_Type(symbol) & TYPECODE_KIND_MASK;
    IL_SetNodeType(id, symbol->Attribute, code | (Sym_Is(symbol, TI_IS_STRUCT) ? TYPECODE_IS_STRUCTURE : 0));
    return id;
}

ILNode* Cx_FloatZero(int32_t precision)
{
    const int32_t code = Cx_PartAttrCode(precision);
    ILNode* n = IL_NewNode(IL_CONST);
    IL_SetNodeType(n, (uint32_t)precision, ATTR_KIND_FLOAT);
    IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupFloatConst(code, 0.0));
    return n;
}

// The statement is looked up through its head each time, so it is still found after
// ComplexExpand_ExpandStatement has replaced an ASSIGN by a STR_ASSIGN.
ILNode* Cx_CurrentStatement(void) { return Cx.anchor ? IL_Op(Cx.anchor, 1) : nullptr; }

/* Statements can only be made inside a function's statement; an initial
 * value that needed one would be a tree no front end writes. */
static ILNode* InsertionPoint()
{
    ILNode* at = Cx_CurrentStatement();
    if (!at)
        CX_IL_ERROR("初期値ノード処理の不正");
    return at;
}

void Cx_InsertBefore(ILNode* statement)
{
    ILNode* at = InsertionPoint();
    BBlock_InsertStmt(at, statement, IL_GetBBlockOfNode(at), 1);
}

void Cx_InsertAfter(ILNode* statement)
{
    ILNode* at = InsertionPoint();
    BBlock_InsertStmt(at, statement, IL_GetBBlockOfNode(at), 0);
}

bool Cx_IsNameKind(int32_t kind)
{
    switch (kind) {
    case IL_ARRAY_BASE: case IL_BITFIELD: case IL_BIT_INDEX: case IL_BYTE_INDEX: case IL_SCALE_INDEX:
    case IL_CONST: case IL_ELEMENT: case IL_ID: case IL_INDIRECT: case IL_MEMBER: case IL_SUBSCRIPT_INDEX:
    case IL_MIL_PAIR: case IL_OPT_ID: case IL_OPT_TEMP: case IL_SUBSTR: case IL_TEMP: case IL_TYPE_CAST:
        return true;
    default: return false;
    }
}

/* --- Pair tables ----------------------------------------------------------------- */
void ComplexExpand_PushPairTable(void) { Cx.pairs.emplace_back(); }

void ComplexExpand_PopPairTable(void)
{
    if (Cx.pairs.empty())
        CX_IL_ERROR("複素数ハッシュのスタックが不正");
    Cx.pairs.pop_back();
}

// Entries are keyed by node identity. Recording the same real node again overwrites its
// counterpart, so a table holds at most one entry per node.
void Cx_RecordPair(ILNode* real_node, ILNode* imag_node)
{
    if (Cx.pairs.empty())
        CX_IL_ERROR("複素数ハッシュのスタックが不正");
    for (auto& e : Cx.pairs.back())
        if (e.first == real_node) {
            e.second = imag_node;
            return;
        }
    Cx.pairs.back().emplace_back(real_node, imag_node);
}

// Only the top table is searched. A pair recorded before a later push cannot be found until that
// later table has been popped, so pushes and pops must match around every take.
ILNode* Cx_TakeImag(ILNode* real_node)
{
    if (!Cx.pairs.empty()) {
        CxPairTable& t = Cx.pairs.back();
        for (size_t k = 0; k < t.size(); ++k)
            if (t[k].first == real_node) {
                ILNode* im = t[k].second;
                t.erase(t.begin() + (long)k);
                return im;
            }
    }
    CX_IL_ERROR("IsReal,IsImagの設定不良 ");
}

ILNode* Cx_PeekImag(ILNode* real_node)
{
    if (!Cx.pairs.empty())
        for (auto& e : Cx.pairs.back())
            if (e.first == real_node)
                return e.second;
    return nullptr;
}

/* The node of `copy` that stands where `target` stands in `original`. */
static ILNode* CopyCounterpart(ILNode* original, ILNode* copy, const ILNode* target)
{
    if (original == target)
        return copy;
    if (!original || !copy)
        return nullptr;
    ILNode* found = nullptr;
    IL_AllChildPairs(original, copy, [&](ILNode* a, ILNode* b) {
        found = CopyCounterpart(a, b, target);
        return !found;
    });
    return found;
}

/* The real version n stays where it is; the imaginary version is a copy of
 * it whose recorded leaves are replaced by their imaginary counterparts.
 * Nothing that stays in the statement is moved, so the data-flow references
 * of the real version keep their records. */
ILNode* ComplexExpand_ClosePair(ILNode* n)
{
    CxPairTable table;
    table.swap(Cx.pairs.back());
    ILNode* imag = nullptr;
    // An entry for n itself means its imaginary version has already been built. It is used as it
    // is, and the other recorded counterparts are freed because nothing will refer to them.
    for (auto& [re, im] : table)
        if (re == n)
            imag = im;
    if (!imag) {
        imag = IL_CopyTree(n);
        for (auto& [re, im] : table) {
            ILNode* spot = CopyCounterpart(n, imag, re);
            if (!spot)
                CX_IL_ERROR("複素数ハッシュのスタックが不正");
            Cx_Replace(spot, im);
            IL_FreeTree(spot);
        }
    } else {
        for (auto& [re, im] : table)
            if (re != n)
                IL_FreeTree(im);
    }
    ComplexExpand_PopPairTable();
    // The pair is recorded only after the pop, so it lands in the table of the enclosing operator,
    // which treats n as one of its leaves.
    if (!Cx.pairs.empty())
        Cx_RecordPair(n, imag);
    return n;
}

// Exactly the wanted parts survive: with one flag the other part is freed, and with both the
// imaginary one stays detached in the top table. The old slot node is not freed here. Calling this
// without any flag is an internal error.
ILNode* Cx_PlacePair(ILNode* slot, ILNode* re, ILNode* im)
{
    if (BothFlags()) {
        Cx_Replace(slot, re);
        Cx_RecordPair(re, im);
        return re;
    }
    if (Cx.is_real) {
        Cx_Replace(slot, re);
        if (im)
            IL_FreeTree(im);
        return re;
    }
    if (Cx.is_imag) {
        Cx_Replace(slot, im);
        if (re)
            IL_FreeTree(re);
        return im;
    }
    CX_IL_ERROR("IsReal,IsImagの設定不良 ");
}

/* --- Hoisting --------------------------------------------------------------------- */
void ComplexExpand_QueueHoist(ILNode* node) { Cx.hoist_queue.push_back(node); }

// Moves each queued node into an assignment ahead of the current statement and leaves a temporary
// in its place. The result is the node now standing for the first queued one, or null for an empty
// queue.
ILNode* ComplexExpand_FlushHoists(void)
{
    ILNode* first = nullptr;
    std::vector<ILNode*> queue;
    queue.swap(Cx.hoist_queue);
    for (size_t k = 0; k < queue.size(); ++k) {
        ILNode* n = queue[k];
        // A constant costs nothing to evaluate twice, so it stays where it is without a temporary.
        if (IL_Kind(n) == IL_CONST) {
            if (k == 0)
                first = n;
            continue;
        }
        ILNode* temp = Cx_NewTempOfType(n);
        // The temporary goes in first because this detaches n, which then becomes the right side
        // of the new assignment.
        Cx_Replace(n, temp);
        const int32_t kind = Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode);
        // The assignment kind follows the type after expansion. A complex call already turned into
        // a structure has the string kind and is therefore moved by STR_ASSIGN.
        const int32_t assign = kind == ATTR_KIND_BIT_STRING ? IL_BIT_ASSIGN
                               : kind == ATTR_KIND_STRING   ? IL_STR_ASSIGN
                                                            : IL_ASSIGN;
        ILNode* stmt = IL_NewNode(assign);
        ILNode* target = IL_CopyNode(temp);
        IL_SetOp(stmt, 1, target);
        IL_SetParent(target, stmt);
        IL_SetOp(stmt, 2, n);
        IL_SetParent(n, stmt);
        Cx_InsertBefore(stmt);
        if (k == 0)
            first = temp;
    }
    return first;
}

ILNode* Cx_Hoist(ILNode* node)
{
    ComplexExpand_QueueHoist(node);
    return ComplexExpand_FlushHoists();
}

/* --- Statements ---------------------------------------------------------------------- */
void ComplexExpand_ExpandStatement(ILNode* stmt)
{
    // The depth is noted so that the stack returns to its old height whatever the expansion leaves
    // behind. This matters for a statement expanded in the middle of another one, whose tables lie
    // below.
    const size_t depth = Cx.pairs.size();
    ComplexExpand_PushPairTable();
    SetFlags(false, false);
    switch (IL_Kind(stmt)) {
    case IL_ASSIGN: {
        if (opt_complex_coalescing && ComplexExpand_CoalesceAssign(stmt)) {
            Cx.pairs.resize(depth);
            return;
        }
        // A complex assignment takes one of two forms. For z = x + y the parts are computed
        // separately and two floating assignments result; for z = f(x) the value exists only as a
        // structure and is moved once.
        ILNode* l = IL_Op(stmt, 1);
        ILNode* r = IL_Op(stmt, 2);
        if (!Cx_IsComplex(l)) {
            Cx_Expr(r, false);
            Cx_Expr(IL_Op(stmt, 1), false);
            break;
        }
        Cx.changed = true;
        SetFlags(true, true);
        bool whole = false;
        if (IsKind(r, IL_CALL)) {
            whole = true;
        } else if (IsKind(r, IL_LIB_CALL)) {
            // These three routines build their result from parts at hand, so they go the
            // two-assignment way. Other library calls, and a call whose callee has no name, are
            // moved whole.
            const char* name = Cx_CalleeName(r);
            whole = !name || (std::string_view(name) != "_tk_imag" && std::string_view(name) != "_tk_conjg" &&
                              std::string_view(name) != "_tk_cmplx");
        } else if (IsKind(r, IL_POW)) {
            int32_t n = 0;
            // A small integer power is multiplied out and so yields parts; other powers give a
            // whole value.
            whole = !ComplexExpand_PowIsSmallInt(r, &n);
        } else if (IsKind(r, IL_ABS)) {
            whole = Cx_IsComplex(r);
        }
        if (whole) {
            Cx_Expr(r, true);
            SetFlags(true, true);
            Cx_Expr(IL_Op(stmt, 1), true);
            /* The same operands, moved as one structure.  A reference node
             * detached from its statement loses its reference record, so with
             * references the new statement takes copies of the operands. */
            ILNode* copy = IL_NewNode(IL_STR_ASSIGN);
            const bool refs = Cx_WithReferences();
            ILNode* a = refs ? IL_CopyTree(IL_Op(stmt, 1)) : IL_DetachNode(IL_Op(stmt, 1));
            ILNode* b = refs ? IL_CopyTree(IL_Op(stmt, 2)) : IL_DetachNode(IL_Op(stmt, 2));
            IL_SetOp(copy, 1, a);
            IL_SetParent(a, copy);
            IL_SetOp(copy, 2, b);
            IL_SetParent(b, copy);
            Cx_Replace(stmt, copy);
            // With references the old statement still owns its operands and is freed with them.
            // Without, they have moved to the new statement and only the bare node may be freed.
            if (refs)
                IL_FreeTree(stmt);
            else
                IL_FreeNode(stmt);
            break;
        }
        Cx_Expr(r, false);
        SetFlags(true, true);
        Cx_Expr(IL_Op(stmt, 1), false);
        /* the real-part assignment goes first, the imaginary one stays */
        Cx_InsertBefore(IL_CopyTree(stmt));
        // The copy inserted above carries the real nodes, so the ones left in this statement can
        // now be exchanged for their imaginary counterparts. For z = x + y the copy is z.re = x.re
        // + y.re and this statement becomes z.im = x.im + y.im. Exchanging first would lose the
        // real version.
        ApplyTopPairs();
        break;
    }
    case IL_BIT_ASSIGN:
    case IL_STR_ASSIGN:
        Cx_Expr(IL_Op(stmt, 2), false);
        Cx_Expr(IL_Op(stmt, 1), false);
        break;
    case IL_IF: ComplexExpand_ExpandCondition(IL_Op(stmt, 1)); break;
    case IL_RETURN:
        if (IL_Op(stmt, 1))
            Cx_Expr(IL_Op(stmt, 1), true);
        break;
    case IL_SWITCH:
        if (Cx_IsComplex(IL_Op(stmt, 1)))
            CX_IL_ERROR("switchの一子に複素数型がある");
        break;
    case IL_ASSIGNED_GOTO:
    case IL_BARRIER:
    case IL_FORK:
    case IL_INFO_LIST: break;
    default: Cx_Expr(stmt, false); break;
    }
    SetFlags(false, false);
    Cx.pairs.resize(depth);
}

// Lets a routine add and expand a helper statement while its own expression is half expanded. The
// flags, the hoist switch and the anchor are saved by hand because expanding a statement clears
// the flags.
void Cx_ExpandInserted(ILNode* stmt)
{
    Cx_InsertBefore(stmt);
    const bool re = Cx.is_real, im = Cx.is_imag, hoist = Cx.hoist;
    ILNode* anchor = Cx.anchor;
    // The anchor moves to the new statement so that whatever its expansion inserts lands next to
    // it, ahead of its use, and not next to the outer statement.
    Cx.anchor = IL_GetStmtHead(stmt);
    Cx.hoist = false;
    ComplexExpand_ExpandStatement(stmt);
    Cx.anchor = anchor;
    Cx.is_real = re;
    Cx.is_imag = im;
    Cx.hoist = hoist;
}

/* --- Expressions --------------------------------------------------------------------- */
ILNode* Cx_Expr(ILNode* node, bool whole) { return ComplexExpand_ExpandExpression(node, &whole); }

ILNode* Cx_ExprWith(ILNode* node, bool whole, bool is_real, bool is_imag)
{
    const SavedFlags saved;
    SetFlags(is_real, is_imag);
    ILNode* result = Cx_Expr(node, whole);
    saved.restore();
    return result;
}

// A set *whole asks for one structure value. A handler that delivers such a value itself clears
// it; if it is still set at the end, the result is a pair that has to be stored into a structure.
// Real nodes ignore the request. The flags are the caller's again on return.
ILNode* ComplexExpand_ExpandExpression(ILNode* n, bool* whole)
{
    if (!n)
        return n;
    const SavedFlags saved;
    const bool whole_complex = *whole && Cx_IsComplex(n);
    if (whole_complex) {
        SetFlags(true, true);
        Cx.changed = true;
    } else if (AnyFlag()) {
        Cx.changed = true;
    }
    // Read before the dispatch, since the handlers rewrite the node's type and may replace the
    // node.
    const int32_t precision = Cx_Precision(n);
    ILNode* result = n;
    switch (IL_Kind(n)) {
    case IL_ADD:
    case IL_SUB: result = ExpandBinaryPart(n); break;
    case IL_MINUS: result = ExpandUnaryPart(n); break;
    case IL_CONV: result = ExpandConv(n); break;
    case IL_MUL:
        if (Cx_IsComplex(n)) {
            result = ComplexExpand_Mul(n);
        } else {
            Cx_Expr(IL_Op(n, 1), false);
            Cx_Expr(IL_Op(n, 2), false);
        }
        break;
    case IL_DIV:
        if (Cx_IsComplex(n)) {
            result = ComplexExpand_Div(n);
        } else {
            Cx_Expr(IL_Op(n, 1), false);
            Cx_Expr(IL_Op(n, 2), false);
        }
        break;
    case IL_POW: result = ComplexExpand_Pow(n, whole); break;
    case IL_ABS: result = ComplexExpand_Abs(n); break;
    case IL_SQUARE_ROOT: result = ComplexExpand_Sqrt(n, whole); break;
    case IL_LIB_CALL: result = ComplexExpand_LibCall(n, precision, whole); break;
    case IL_CALL: result = ExpandCall(n, whole); break;
    case IL_BIT_COMP:
    case IL_COMP:
    case IL_STR_COMP: result = ExpandComparison(n); break;
    case IL_ADDRESS:
        if (AnyFlag() && !whole_complex)
            CX_IL_ERROR("ADDRESSノードに対して複素数処理が指定された");
        // The name is expanded whole because the address wanted is that of the complete structure,
        // not of one part.
        ComplexExpand_ExpandName(IL_Op(n, 1), true);
        break;
    case IL_BIT_AND: case IL_BIT_CONV: case IL_BIT_OR: case IL_BIT_XOR: case IL_ISHIFT: case IL_LSHIFT:
    case IL_MAX: case IL_MIN: case IL_MOD: case IL_RSHIFT:
        if (AnyFlag())
            CX_IL_ERROR("非複素数演算ノードに対して複素数処理が指定された");
        Cx_Expr(IL_Op(n, 1), false);
        Cx_Expr(IL_Op(n, 2), false);
        break;
    case IL_BIT_NOT:
    case IL_ROUND:
    case IL_TYPE_CAST:
        if (AnyFlag())
            CX_IL_ERROR("非複素数演算ノードに対して複素数処理が指定された");
        Cx_Expr(IL_Op(n, 1), false);
        break;
    case IL_LABEL_REF:
        if (AnyFlag())
            CX_IL_ERROR("LABEL_REFノードに対して複素数処理が指定された");
        break;
    case IL_ARRAY_CONSTRUCT:
    case IL_STRUCT_CONSTRUCT: CX_IL_ERROR("不正なノードが入力された");
    default: {
        const bool name_whole = *whole;
        result = ComplexExpand_ExpandName(n, name_whole);
        *whole = false; /* a name is whole by itself */
        break;
    }
    }
    // For an argument x + y the ADD has just been closed into a real node with a recorded
    // imaginary one, and both are combined here into one structure value. A name is left out
    // because it can already denote the structure.
    if (*whole && BothFlags() && whole_complex && !Cx_IsNameKind(IL_Kind(result)))
        result = ComplexExpand_MaterializePair(precision, result);
    saved.restore();
    return result;
}

// Walks the logical operators of a branch condition down to its comparisons and calls. The results
// of the recursive calls can be ignored because a replaced node, such as a complex COMP turned
// into a BIT_AND, is already in its parent's operand slot.
ILNode* ComplexExpand_ExpandCondition(ILNode* n)
{
    if (!n)
        return n;
    switch (IL_Kind(n)) {
    case IL_BIT_AND: case IL_BIT_COMP: case IL_BIT_OR: case IL_BIT_XOR: case IL_STR_COMP:
        if (AnyFlag())
            CX_IL_ERROR("BIT_.. またはSTR_COMPに対して複素数処理が指定された");
        ComplexExpand_ExpandCondition(IL_Op(n, 1));
        ComplexExpand_ExpandCondition(IL_Op(n, 2));
        return n;
    case IL_BIT_NOT:
    case IL_CONV:
        if (AnyFlag())
            CX_IL_ERROR("BIT_NOT,CONVに対して複素数処理が指定された");
        ComplexExpand_ExpandCondition(IL_Op(n, 1));
        return n;
    case IL_CALL:
    case IL_LIB_CALL:
        if (AnyFlag())
            CX_IL_ERROR("");
        if (IL_Op(n, 1))
            ComplexExpand_ExpandArguments(IL_Op(n, 1));
        return Cx.hoist ? Cx_Hoist(n) : n;
    case IL_COMP: return ExpandComparison(n);
    case IL_SIZE_CHECK:
    case IL_TYPE_CHECK:
        if (AnyFlag())
            CX_IL_ERROR("SIZE_CHECKまたはTYPE_CHECKに対して複素数処理が指定された");
        Cx_Expr(IL_Op(n, 1), false);
        return n;
    default: SetFlags(false, false); return ComplexExpand_ExpandName(n, false);
    }
}

void ComplexExpand_ExpandArguments(ILNode* list)
{
    if (!list)
        return;
    const SavedFlags saved;
    for (ILNode* e = IL_ListFirst(list); e;) {
        // The successor is fetched before the expansion, which may put another node in the
        // element's place.
        ILNode* next = IL_NextElement(e);
        if (IL_Kind(e) == IL_PARAM_LIST) {
            ComplexExpand_ExpandArguments(e);
        } else if (IL_ShapeOfKind(IL_Kind(e)) == IL_SHAPE_UNARY) {
            /* ARG and PARAM elements carry the value as their operand */
            const bool complex = Cx_IsComplex(e) || Cx_IsComplex(IL_Op(e, 1));
            // Each argument gets flags from its own type, so a real argument of a complex call is
            // not split, and a complex argument of a real call is still expanded.
            SetFlags(complex, complex);
            ILNode* value = Cx_Expr(IL_Op(e, 1), true);
            if (complex && value && IL_KindTable[IL_Kind(e)].typed) {
                const TypePair t = IL_GetNodeType(value);
                // The element must describe what is now passed: its complex type gives way to the
                // structure type and byte size of the expanded value.
                IL_SetNodeType(e, t.Attribute, t.TypeCode);
            }
        } else {
            const bool complex = Cx_IsComplex(e);
            SetFlags(complex, complex);
            Cx_Expr(e, true);
        }
        e = next;
    }
    saved.restore();
}
