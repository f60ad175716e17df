/*
 * The last step of the induction-variable reduction of a loop: the indexed
 * element addresses left after the reduction whose base and displacement can
 * be computed once are hoisted to the preheader, and the accesses of one
 * base in a one-block loop share one pointer, each at its own index by an
 * adjusted add or subtract.
 */
#include "MOPT/REDUC/reduc_hoist.h"

#include "IL_Tree/il_walk.h"
#include "BackMain/checked_arith.h"
#include "MOPT/REDUC/reduction.h"
#include <cstdio>
#include <vector>
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduc_build.h"
#include "MOPT/REDUC/reduc_copies.h"
#include "MOPT/REDUC/reduc_cost.h"
#include "MOPT/REDUC/reduc_groups.h"
#include "MOPT/REDUC/reduc_ifconv.h"
#include "MOPT/REDUC/reduc_refs.h"
#include "MOPT/REDUC/reduc_reuse.h"
#include "MOPT/REDUC/reduc_shift.h"
#include "MOPT/REDUC/reduc_subset.h"
#include "MOPT/REDUC/reduc_uses.h"
#include "MOPT/base_commonning.h"
#include "MOPT/code_motion.h"
#include "MOPT/deadcode.h"
#include "MOPT/index_form.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducHoist", line, 1, text, nullptr); }

/* An indexed address whose base and displacement can be computed once in the
 * preheader. */
bool is_hoistable_address(ILNode* x)
{
    if (IL_Kind(x) != IL_BYTE_INDEX && IL_Kind(x) != IL_SCALE_INDEX) fail(__LINE__, "入力が Indexノードでない。");
    BBlock* b = IL_GetBBlockOfNode(x);
    if (!ReducInThisLoop(b) || IsRarelyExecutedBlock(b)) return false;
    if (!IsAlwaysExecutedInLoop(b, ReducCurrentLoop) && !opt_mopt_expmove) return false;
    /* strings keep their form; packed elements are told by their array's name */
    if (Attr_KindOfType(IL_GetNodeType(x)) == ATTR_KIND_STRING || IsPackedIndexAccess(x)) return false;
    ILNode* base = IL_Op(x, 1);
    if (!base || IL_Kind(base) == IL_CONST || TreeHasUnoptimizableRef(base)) return false;
    return IL_Kind(base) == IL_ARRAY_BASE || IsInvariantLeaf(base);
}

/* Takes the indexed addresses inside a tree that leaves the loop off the
 * indexed-address list. */
void forget_indexed_addresses(ILNode* tree)
{
    if (!tree) return;
    const int32_t k = IL_Kind(tree);
    if (k == IL_SCALE_INDEX || k == IL_BYTE_INDEX || k == IL_INDIRECT) {
        if (k != IL_INDIRECT && ReducOnAddressList(tree)) RemoveIndexedAddress(tree);
        forget_indexed_addresses(IL_Op(tree, 1));
        forget_indexed_addresses(IL_Op(tree, 2));
        forget_indexed_addresses(IL_Op(tree, 3));
        return;
    }
    if (IL_Shape(tree) == IL_SHAPE_UNARY || IL_Shape(tree) == IL_SHAPE_BINARY)
        IL_ForEachChild(tree, [](ILNode* c) { forget_indexed_addresses(c); });
}

/* An array of the function's own frame, addressed from the stack pointer. */
bool is_frame_array(const ILNode* base)
{
    if (!base || IL_Kind(base) != IL_ARRAY_BASE) return false;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(base, IL_WORD_SYMBOL);
    return s && Sym_Class(s) == CLASS_AUTO && current_function && s->FuncNo == current_function->FuncNo;
}

/* The part of the index of X that can be computed in the preheader: the
 * whole index when it is invariant (subscript_fold), else the invariant
 * second operand of an index i + n.  *whole tells which. */
ILNode* hoistable_index_part(ILNode* x, bool* whole)
{
    *whole = false;
    ILNode* index = IL_Op(x, 2);
    if (!index || !IL_KindTable[IL_Kind(index)].typed || !ReducIsInt4(IL_GetNodeType(index))
        || TreeHasUnoptimizableRef(index))
        return nullptr;
    ILNode* probe = index;
    const int32_t code = IsInvariantExpression(&probe, ReducCurrentLoop);
    /* the search may have reassociated the index in place */
    index = IL_Op(x, 2);
    if (code == INV_INVARIANT && opt_mopt_subscript_fold) {
        /* a constant index of an array in the frame stays: the element is
         * a displacement from the stack pointer already, and a register for
         * its address would only be one more to keep through the loop */
        if (IL_Kind(index) == IL_CONST && is_frame_array(IL_Op(x, 1))) return nullptr;
        *whole = true;
        return index;
    }
    if (code != INV_ADD_INVARIANT || IL_Kind(index) != IL_ADD) return nullptr;
    ILNode* part = IL_Op(index, 2);
    if (!part || !IL_KindTable[IL_Kind(part)].typed || !ReducIsInt4(IL_GetNodeType(part))) return nullptr;
    return part;
}

/* --- sharing of one base by adjusting the index ------------------------------ */

struct AddSubEntry {
    ILNode* Address;
    ILNode* Base;
    ILNode* Part; /* the invariant part of the index, or null */
    ILNode* Index; /* the variable x the address is indexed by */
    int64_t Displacement; /* with a constant addend of the index, scaled */
    bool StripAdd; /* the index is x + the part or the constant */
    int32_t Keep; /* the operand of that sum that is x */
    bool Duplicate;
    bool Done;
};

ILNode* statement_of(const ILNode* x) { return IL_Op(IL_GetStmtHead(x), 1); }

/* Whether the tree assigns o or calls (a call may change it). */
bool tree_defines(const ILNode* tree, const Object* o)
{
    if (!tree) return false;
    if (Dflow_IsRefNode(tree) && RP(tree) && RP(tree)->Object == o && IsAssignDestination(tree)) return true;
    const int32_t k = IL_Kind(tree);
    if (k == IL_CALL || k == IL_LIB_CALL || k == IL_MACHINE_CALL) return true;
    if (k == IL_SCALE_INDEX || k == IL_BYTE_INDEX || k == IL_INDIRECT)
        return tree_defines(IL_Op(tree, 1), o) || tree_defines(IL_Op(tree, 2), o) || tree_defines(IL_Op(tree, 3), o);
    if (IL_Shape(tree) != IL_SHAPE_UNARY && IL_Shape(tree) != IL_SHAPE_BINARY) return false;
    return IL_AnyChild(tree, [&](const ILNode* c) { return tree_defines(c, o); });
}

/* Whether a statement from the one of `from` up to the one before `to`
 * (one block) defines o. */
bool defined_between(const ILNode* from, const ILNode* to, const Object* o)
{
    const ILNode* end = IL_GetStmtHead(to);
    for (const ILNode* h = IL_GetStmtHead(from); h && h != end; h = IL_NextElement(h))
        if (tree_defines(IL_Op(h, 1), o)) return true;
    return false;
}

/* x = x + d (a compensation when d is negative) before or after stmt. */
ILNode* adjust_index(const AddSubEntry& e, int64_t d, ILNode* stmt, BBlock* b, int32_t before)
{
    Object* o = RP(e.Index)->Object;
    const TypePair type = IL_GetNodeType(e.Index);
    ILNode* assign
        = ReducNewAssign(o, ReducBinary(IL_ADD, type, ReducNewUse(o), Par_MakeIntConstNode(d, NodeAttrCode(e.Index))));
    BBlock_InsertStmt(stmt, assign, b, before);
    Register_RefPoints_Of_Tree(assign);
    return assign;
}

/* The address now reads base t at displacement 0, indexed by x alone. */
void address_through(AddSubEntry& e, Object* t)
{
    ILNode* x = e.Address;
    ReducTouchTree(x);
    if (e.StripAdd) {
        ILNode* index = IL_Op(x, 2);
        ILNode* first = IL_Op(index, e.Keep);
        IL_DetachNode(first);
        IL_SwapNodes(index, first);
        Register_RefPoints_Of_Tree(first);
        forget_indexed_addresses(index);
        ReducDiscardTree(index);
        e.Part = nullptr;
        e.StripAdd = false;
    }
    ILNode* base = IL_Op(x, 1);
    ILNode* u = ReducNewUse(t);
    IL_SwapNodes(base, u);
    ReducDiscardTree(base);
    IL_SetWord32(x, IL_WORD_BYTE, 0);
    Register_RefPoints_Of_Tree(u);
    if (ReducOnAddressList(x)) RemoveIndexedAddress(x);
}

/* When the loads of a single-block loop would need more registers than the
 * estimate allows, loads of one base that differ in their displacement share
 * one preheader temporary t: the later ones are read into a temporary of
 * their own just before their statement, with the index variable raised by
 * the difference (in elements) around the read. */
void share_by_add_sub(TypePair pointer_type)
{
    if (!opt_mopt_reduce_loadstore_by_making_addsub || !IndexedAddressList || !ReducCurrentLoop->BBlockList
        || ReducCurrentLoop->BBlockList->next)
        return;
    BBlock* block = ReducCurrentLoop->BBlockList->block;
    const int32_t limit = opt_mopt_max_count_of_gr_for_reduc;
    int32_t loads = 0;
    for (ReducListCell* c = IndexedAddressList; c; c = c->Next) {
        ILNode* x = static_cast<ILNode*>(c->Item);
        if (!x) fail(__LINE__, "Indexノードが未設定");
        if (!is_hoistable_address(x) || IsAssignDestination(x) || !ReducIsAccessedValue(x)) continue;
        const ILNode* p = IL_ParentThroughLinks(x);
        if (p && IL_Kind(p) == IL_ASSIGN
            && ((IL_Op(p, 1) && IL_Kind(IL_Op(p, 1)) == IL_MIL_PAIR)
                || (IL_Op(p, 2) && IL_Kind(IL_Op(p, 2)) == IL_MIL_PAIR)))
            continue;
        ++loads;
    }
    if (ReductionCounted + loads <= limit) return;
    enum { MAX_ENTRIES = 32 };
    AddSubEntry entries[MAX_ENTRIES];
    int32_t count = 0;
    for (ReducListCell* c = IndexedAddressList; c && count < MAX_ENTRIES; c = c->Next) {
        ILNode* x = static_cast<ILNode*>(c->Item);
        if (!is_hoistable_address(x)) continue;
        bool whole = false;
        ILNode* part = hoistable_index_part(x, &whole);
        AddSubEntry e { x, IL_Op(x, 1), whole ? nullptr : part, nullptr, (int64_t)(int32_t)IL_Word32(x, IL_WORD_BYTE),
            false, 1, false, false };
        const int64_t scale = IL_Kind(x) == IL_SCALE_INDEX ? GetIndexScale(x) : 1;
        ILNode* index = whole ? nullptr : IL_Op(x, 2);
        if (index && e.Part) {
            if (IL_Kind(index) != IL_ADD) fail(__LINE__, "indexの2子の種別がおかしい");
            e.StripAdd = true;
            /* a constant addend is a displacement */
            if (IL_Kind(e.Part) == IL_CONST) {
                e.Displacement += GetIntValueOfConst(e.Part) * scale;
                e.Part = nullptr;
            }
            index = IL_Op(index, 1);
        } else if (index && IL_Kind(index) == IL_ADD && ReducIsInt4(IL_GetNodeType(index)) && scale > 0) {
            /* x + k or k + x */
            for (int32_t k = 1; k <= 2 && !e.StripAdd; ++k) {
                const ILNode* c = IL_Op(index, 3 - k);
                if (c && IL_Kind(c) == IL_CONST && IL_Op(index, k)) {
                    e.StripAdd = true;
                    e.Keep = k;
                    e.Displacement += GetIntValueOfConst(c) * scale;
                }
            }
            if (e.StripAdd) index = IL_Op(index, e.Keep);
        }
        for (int32_t i = 0; i < count && !e.Duplicate; ++i)
            e.Duplicate = entries[i].Displacement == e.Displacement && IsSameExpressionTree(entries[i].Base, e.Base)
                && (entries[i].Part ? e.Part && IsSameExpressionTree(entries[i].Part, e.Part) : !e.Part);
        /* the variable x of the index */
        if (index && (IL_Kind(index) == IL_OPT_ID || IL_Kind(index) == IL_OPT_TEMP) && RP(index) && RP(index)->Object
            && RP(index)->Object->AnalysisLevel != UNOPTIMIZABLE
            && !(IL_GetNodeType(index).TypeCode & TYPECODE_IS_VOLATILE)
            && Hopt_IsAliasFreeInLoop(RP(index)->Object, ReducCurrentLoop))
            e.Index = index;
        entries[count++] = e;
    }
    int32_t remaining = count;
    if (ReductionCounted + remaining <= limit) return;
    /* the loads that may share, in statement order */
    int32_t order[MAX_ENTRIES];
    int32_t selected = 0;
    for (int32_t i = 0; i < count; ++i) {
        const AddSubEntry& e = entries[i];
        ILNode* x = e.Address;
        if (!e.Index || e.Duplicate || IsAssignDestination(x) || !ReducIsAccessedValue(x)
            || Attr_KindOfType(IL_GetNodeType(x)) == ATTR_KIND_STRING || IL_IsLink(IL_Parent(x)))
            continue;
        int32_t k = selected++;
        for (; k > 0; --k) {
            const AddSubEntry& o = entries[order[k - 1]];
            const bool same = statement_of(o.Address) == statement_of(x);
            const bool before = same ? e.Displacement < o.Displacement : CflowIsStmtBefore(x, o.Address) != 0;
            if (!before) break;
            order[k] = order[k - 1];
        }
        order[k] = i;
    }
    const int32_t budget = ReductionCounted / 3;
    for (int32_t a = 0; a < selected && ReductionCounted + budget + remaining > limit; ++a) {
        AddSubEntry& first = entries[order[a]];
        if (first.Done) continue;
        Object* x = RP(first.Index)->Object;
        const int64_t scale = IL_Kind(first.Address) == IL_SCALE_INDEX ? GetIndexScale(first.Address) : 1;
        if (scale <= 0) continue;
        int32_t chain[MAX_ENTRIES];
        int32_t length = 0;
        for (int32_t b = a + 1; b < selected; ++b) {
            AddSubEntry& e = entries[order[b]];
            if (e.Done || RP(e.Index)->Object != x || IL_Kind(e.Address) != IL_Kind(first.Address)) continue;
            if (defined_between(first.Address, e.Address, x)) break;
            const int64_t diff = e.Displacement - first.Displacement;
            if (!IsSameExpressionTree(e.Base, first.Base)
                || !(first.Part ? e.Part && IsSameExpressionTree(first.Part, e.Part) : !e.Part)
                || (IL_Kind(e.Address) == IL_SCALE_INDEX && GetIndexScale(e.Address) != scale) || diff % scale != 0)
                continue;
            /* the read moves before its statement: nothing there may change memory first */
            if (TreeHasCall(statement_of(e.Address))) continue;
            chain[length++] = order[b];
        }
        if (length == 0) continue;
        /* t = base + displacement (+ the index part, scaled) */
        Object* t = Create_Temp_Object(pointer_type, 1);
        t->AnalysisLevel = FULL_DEPENDENCE;
        ReducTouchObject(t);
        ReducTouchObject(x);
        ILNode* value = IL_CopyTreeAlt(first.Base);
        ReducTouchTree(value);
        if (first.Displacement != 0 || !(IL_GetNodeType(value).TypeCode & TYPECODE_IS_POINTER))
            value
                = ReducBinary(IL_ADD, pointer_type, value, Par_MakeIntConstNode(first.Displacement, ATTR_SIGNED_INT_4));
        if (first.Part) {
            ILNode* p = IL_CopyTreeAlt(first.Part);
            ReducTouchTree(p);
            if (scale != 1)
                p = ReducBinary(
                    IL_MUL, IL_GetNodeType(first.Part), p, Par_MakeIntConstNode(scale, NodeAttrCode(first.Part)));
            value = ReducBinary(IL_ADD, pointer_type, value, p);
        }
        AppendToPreheader(ReducNewAssign(t, value));
        const int64_t base_displacement = first.Displacement;
        address_through(first, t);
        first.Done = true;
        ILNode* last_compensation = nullptr;
        for (int32_t c = 0; c < length && ReductionCounted + budget + remaining > limit; ++c) {
            AddSubEntry& e = entries[chain[c]];
            const int64_t d = (e.Displacement - base_displacement) / scale;
            ILNode* stmt = statement_of(e.Address);
            address_through(e, t);
            /* the read of its own: t_j = t[x] with x raised by d around it */
            Object* value_temp = nullptr;
            ILNode* read = MakeTempAssign(e.Address, &value_temp, nullptr);
            value_temp->AnalysisLevel = FULL_DEPENDENCE;
            ReducTouchObject(value_temp);
            ILNode* u = ReducNewUse(value_temp);
            ILNode* access = e.Address;
            IL_SwapNodes(access, u);
            Register_RefPoints_Of_Tree(u);
            IL_SetOp(read, 2, access);
            IL_SetParent(access, read);
            /* a compensation x = x - d1 just before becomes the raise x = x + (d - d1) */
            if (last_compensation && IL_NextElement(IL_GetStmtHead(last_compensation)) == IL_GetStmtHead(stmt)) {
                ILNode* sum = IL_Op(last_compensation, 2);
                ILNode* k = IL_Op(sum, 2);
                ILNode* merged = Par_MakeIntConstNode(GetIntValueOfConst(k) + d, NodeAttrCode(k));
                IL_SwapNodes(k, merged);
                IL_FreeTree(k);
            } else {
                adjust_index(e, d, stmt, block, 1);
            }
            BBlock_InsertStmt(stmt, read, block, 1);
            Register_RefPoints_Of_Tree(read);
            last_compensation = adjust_index(e, -d, stmt, block, 1);
            e.Done = true;
            --remaining;
        }
    }
}

/* After the reduction: every indexed address of the loop with an invariant
 * base gets a temporary t = base + displacement (+ the invariant part of its
 * index, scaled) assigned in the preheader as its base (one per base, index
 * part and displacement), while the register estimate allows; the address
 * keeps the varying index. */
} // namespace

void ReducHoistIndexedAddresses(TypePair pointer_type)
{
    enum { MAX_HOISTED = 64 };
    struct Hoisted {
        ILNode* Base; /* copies: the address's own go */
        ILNode* Part;
        int64_t Displacement;
        Object* Temp;
    } table[MAX_HOISTED];
    share_by_add_sub(pointer_type);
    int32_t count = 0;
    for (ReducListCell* c = IndexedAddressList; c; c = c->Next) {
        ILNode* x = static_cast<ILNode*>(c->Item);
        if (!x) fail(__LINE__, "Indexノードが未設定");
        if (!is_hoistable_address(x)) continue;
        const int64_t d = (int64_t)IL_Word32(x, IL_WORD_BYTE);
        bool whole = false;
        ILNode* part = hoistable_index_part(x, &whole);
        if (d == 0 && !part) continue;
        const int64_t scale = IL_Kind(x) == IL_SCALE_INDEX ? GetIndexScale(x) : 1;
        if (part && scale <= 0) continue;
        ILNode* base = IL_Op(x, 1);
        Object* t = nullptr;
        for (int32_t i = 0; i < count && !t; ++i)
            if (table[i].Displacement == d && IsSameExpressionTree(table[i].Base, base)
                && (table[i].Part ? part && IsSameExpressionTree(table[i].Part, part) : !part))
                t = table[i].Temp;
        if (!t) {
            if (ReductionCounted >= opt_mopt_max_count_of_gr_for_reduc || count == MAX_HOISTED) break;
            t = Create_Temp_Object(pointer_type, 1);
            t->AnalysisLevel = FULL_DEPENDENCE;
            ReducTouchObject(t);
            ILNode* value = IL_CopyTreeAlt(base);
            ReducTouchTree(value);
            if (d != 0 || !(IL_GetNodeType(value).TypeCode & TYPECODE_IS_POINTER))
                value = ReducBinary(IL_ADD, pointer_type, value, Par_MakeIntConstNode(d, ATTR_SIGNED_INT_4));
            if (part) {
                ILNode* p = IL_CopyTreeAlt(part);
                ReducTouchTree(p);
                if (scale != 1)
                    p = ReducBinary(IL_MUL, IL_GetNodeType(part), p, Par_MakeIntConstNode(scale, NodeAttrCode(part)));
                value = ReducBinary(IL_ADD, pointer_type, value, p);
            }
            AppendToPreheader(ReducNewAssign(t, value));
            table[count++] = Hoisted { IL_CopyTreeAlt(base), part ? IL_CopyTreeAlt(part) : nullptr, d, t };
            ++ReductionCounted;
        }
        ReducTouchTree(x);
        if (part) {
            ILNode* index = IL_Op(x, 2);
            ILNode* gone = part;
            if (whole) {
                IL_DetachNode(index);
                IL_SetOp(x, 2, nullptr);
            } else {
                /* i + n becomes i */
                ILNode* first = IL_Op(index, 1);
                IL_DetachNode(first);
                IL_SwapNodes(index, first);
                Register_RefPoints_Of_Tree(first);
                gone = index;
            }
            forget_indexed_addresses(gone);
            ReducDiscardTree(gone);
        }
        ILNode* u = ReducNewUse(t);
        IL_SwapNodes(base, u);
        ReducDiscardTree(base);
        IL_SetWord32(x, IL_WORD_BYTE, 0);
        Register_RefPoints_Of_Tree(u);
    }
    for (int32_t i = 0; i < count; ++i) {
        IL_FreeTree(table[i].Base);
        if (table[i].Part) IL_FreeTree(table[i].Part);
    }
}
