/*
 * The index-form rewrites of a scope.  BYTE_INDEX (base, byte offset) and
 * SCALE_INDEX (base, index scaled by the node's scale) become INDIRECT
 * accesses through base + index (every one, or those whose index is a base
 * temporary that the reduction put in a loop's preheader); the merge moves
 * the index into an ADD on the base where the block reaches the same base +
 * index again, the unmerge takes it out again.
 */
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/mdump.h"
#include "MOPT/index_form.h"
#include "MOPT/moptcom.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_services.h"

/* LIL generation's alignment of an address (its header's condition codes
 * clash with the optimizer's). */
bool lilGetAddressAlignment(const ILNode* e, int32_t* alignment);
struct DictSymbol;
DictSymbol* lilGetSymbolOfIdNode(const ILNode* node);
bool lilIsPackedSymbol(const DictSymbol* symbol);

/* The nodes the last merge or unmerge changed. */
uint64_t indexRewriteCount;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Pattern", line, 1, text, nullptr); }

bool is_index_form(const ILNode* n) { return n && (IL_Kind(n) == IL_BYTE_INDEX || IL_Kind(n) == IL_SCALE_INDEX); }

void set_type_of_code(ILNode* n, int32_t code)
{
    TypePair t{0, 0};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, code);
    if (code == ATTR_POINTER)
        t.TypeCode |= TYPECODE_IS_POINTER;
    if (code == ATTR_STRUCTURE)
        t.TypeCode |= TYPECODE_IS_STRUCTURE;
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
}

ILNode* binary(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    return n;
}

/* The index scaled to bytes: MUL (index, scale) typed by the result rule. */
ILNode* scaled_index(ILNode* index, int32_t scale)
{
    ILNode* m = binary(IL_MUL, index, Par_MakeIntConstNode(scale, ATTR_SIGNED_INT_4));
    set_type_of_code(m, DecideResultType(index, IL_Op(m, 2)));
    return m;
}

/* base + index as an unsigned int with the pointer mark. */
ILNode* address_sum(ILNode* base, ILNode* index)
{
    ILNode* sum = binary(IL_ADD, base, index);
    set_type_of_code(sum, ATTR_UNSIGNED_INT_4);
    const TypePair t = IL_GetNodeType(sum);
    IL_SetNodeType(sum, t.Attribute, t.TypeCode | TYPECODE_IS_POINTER);
    return sum;
}

bool is_pointer_sum(const ILNode* n)
{
    return n && IL_Kind(n) == IL_ADD &&
           (NodeAttrCode(n) == ATTR_POINTER || (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER));
}

bool is_int_const(const ILNode* n, bool also_unsigned)
{
    if (!n || IL_Kind(n) != IL_CONST)
        return false;
    const int32_t code = NodeAttrCode(n);
    return code == ATTR_SIGNED_INT_4 || (also_unsigned && code == ATTR_UNSIGNED_INT_4);
}

void dump_function(const char* title)
{
    std::printf("\n<<%s>>", title);
    if (current_function)
        MDUMP_DumpFunction(current_function);
}

template <class Visit> void walk_scope(Visit visit)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b))
            if (ILNode* s = IL_Op(h, 1))
                IL_WalkTreePostOrder(s, visit);
    }
}

void report(const char* format)
{
    if (!opt_back_logical_message || indexRewriteCount == 0)
        return;
    char text[128];
    std::snprintf(text, sizeof text, format, (unsigned long long)indexRewriteCount);
    LogicalMsg_FormatLine(text, "WZC", "1.00", "04.05", nullptr, "mopt", 1);
}

/* --- ChangeIndexToIndirectAfterReduction -------------------------------------- */

bool in_loop(const BBlock* b, const Loop* loop)
{
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (n->block == b)
            return true;
    return false;
}

/* The index form of every use of t, when each use is such an index inside
 * the loop reached by t alone; null otherwise. */
bool reduction_uses(ILNode* t, const Loop* loop, ILNode** forms, int32_t* count, int32_t capacity)
{
    *count = 0;
    for (Dependence* d = RP(t)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        ILNode* u = d->OppositeSide;
        if (!u || !Dflow_IsRefNode(u))
            fail(__LINE__, "参照点でない");
        if (RP(u)->RefFlagWord & RF_HasDependenceFromOutside)
            return false;
        ILNode* def = nullptr;
        if (!Get_Flow_Dep_Chain(u, &def) || !def)
            return false;
        if (def != t)
            fail(__LINE__, "唯一の到達定義が変なところにある");
        if (!in_loop(IL_GetBBlockOfNode(u), loop))
            return false;
        ILNode* p = IL_ParentThroughLinks(u);
        if (!is_index_form(p) || IL_Op(p, 2) != u || *count >= capacity)
            return false;
        forms[(*count)++] = p;
    }
    return true;
}

void changeReductionIndexToIndirect(Loop* loop);

} // namespace

bool IsPackedIndexAccess(const ILNode* x)
{
    if (IL_Kind(x) == IL_BYTE_INDEX && (IL_Word32(x, 3) & 0xFF) == 1) {
        /* a boundary of 1 is a packed access unless the element is a byte */
        const TypePair t = IL_GetNodeType(x);
        const bool byte = Attr_KindOfType(t) == ATTR_KIND_INTEGER && !(t.Attribute & ATTRIB_IS_SIZED_AND_SCALED) &&
                          !(t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) &&
                          Attr_IntByteSize(t.Attribute) == 1;
        if (!byte)
            return true;
    }
    const ILNode* base = IL_Op(x, 1);
    if (base && IL_Kind(base) == IL_ARRAY_BASE) {
        const DictSymbol* s = lilGetSymbolOfIdNode(base);
        return !s || lilIsPackedSymbol(s);
    }
    return false;
}

void changeIndexToIndirect(ILNode* n)
{
    if (!is_index_form(n))
        return;
    /* an element of a packed array is packed by its array's name, which the
     * INDIRECT no longer shows */
    if (TreeHasUnoptimizableRef(n) || IsPackedIndexAccess(n))
        return;
    int64_t offset = 0;
    ILNode* index = IL_Op(n, 2);
    if (index) {
        IL_DetachNode(index);
        if (IL_Kind(n) == IL_BYTE_INDEX) {
            if (IL_Kind(index) == IL_CONST) {
                offset = AttrByteSize(NodeAttrCode(index)) > 4 ? GetInt8ValueOfConst(index) : GetIntValueOfConst(index);
                IL_FreeTree(index);
                index = nullptr;
            }
        } else if (IL_Kind(n) == IL_SCALE_INDEX) {
            index = scaled_index(index, IL_Word32(n, IL_WORD_SHIFT) & 0xFF);
        } else {
            fail(__LINE__, "Indexノードでない");
        }
    }
    offset += IL_Word32(n, IL_WORD_BYTE);
    ILNode* base = IL_Op(n, 1);
    IL_DetachNode(base);
    ILNode* address = index ? address_sum(base, index) : base;
    ILNode* indirect = IL_NewNode(IL_INDIRECT);
    const TypePair t = IL_GetNodeType(n);
    IL_SetNodeType(indirect, t.Attribute, t.TypeCode);
    IL_SetWord32(indirect, IL_WORD_BYTE, (int32_t)offset);
    int32_t alignment = 0;
    if (lilGetAddressAlignment(n, &alignment))
        IL_SetWord32(indirect, 3, (int32_t)(((uint32_t)alignment & 0xFFu) << 4));
    IL_SetOp(indirect, 1, address);
    IL_SetParent(address, indirect);
    if (ILNode* ref = IL_Op(n, 3)) {
        IL_DetachNode(ref);
        IL_SetOp(indirect, 3, ref);
        IL_SetParent(ref, indirect);
    }
    IL_SwapNodes(n, indirect);
    IL_FreeTree(n);
    Register_RefPoints_Of_Tree(indirect);
    Hopt_RegisterTreeToReanalyze(indirect);
}

namespace {

bool same_address(const ILNode* a, const ILNode* b)
{
    if (IL_Kind(a) != IL_Kind(b) || !IL_Op(a, 2) || !IL_Op(b, 2))
        return false;
    if (IL_Kind(a) == IL_SCALE_INDEX && (IL_Word32(a, IL_WORD_SHIFT) & 0xFF) != (IL_Word32(b, IL_WORD_SHIFT) & 0xFF))
        return false;
    return IsSameTreeStrict(IL_Op(a, 1), IL_Op(b, 1)) && IsSameTreeStrict(IL_Op(a, 2), IL_Op(b, 2));
}

/* The index forms of a block, children first, as the merge walk meets them,
 * each with the number of calls the walk met before it. */
std::vector<ILNode*> block_forms;
std::vector<int32_t> calls_before;
int32_t calls_seen;

/* Whether the index form keeps its index.  An access through base + index
 * alone is one indexed load or store (@(R0,Rn)); merged, the two-address ADD
 * needs a register of its own and overwrites the base, so an invariant base
 * of a loop (an address literal, say) is built again in every iteration.  The
 * merge pays only when the block reaches the same base + index again (several
 * fields, or a load and a store of one element), which then share one ADD and
 * reach the fields by displacement; a call between them would keep the sum
 * in a saved register or have it computed again.  A constant index is a
 * displacement of the access itself. */
bool keeps_index(size_t at)
{
    ILNode* n = block_forms[at];
    if (IL_Kind(IL_Op(n, 2)) == IL_CONST)
        return true;
    /* the neighbours within a window: the search stays linear in the block */
    enum { WINDOW = 32 };
    const size_t from = at > WINDOW ? at - WINDOW : 0, to = std::min(block_forms.size(), at + WINDOW + 1);
    for (size_t i = from; i < to; ++i)
        if (i != at && calls_before[i] == calls_before[at] && same_address(n, block_forms[i]))
            return false;
    return true;
}

} // namespace

void mergeIndexOperands(ILNode* n)
{
    if (!n)
        fail(__LINE__, "NULLが来た");
    if (!is_index_form(n) || !IL_Op(n, 2) || IsPackedIndexAccess(n))
        return;
    ILNode* index = IL_Op(n, 2);
    IL_DetachNode(index);
    if (IL_Kind(n) == IL_SCALE_INDEX)
        index = scaled_index(index, IL_Word32(n, IL_WORD_SHIFT) & 0xFF);
    ++indexRewriteCount;
    ILNode* base = IL_Op(n, 1);
    IL_DetachNode(base);
    ILNode* sum = address_sum(base, index);
    IL_SetOp(n, 1, sum);
    IL_SetParent(sum, n);
    Register_RefPoints_Of_Tree(n);
    Hopt_RegisterTreeToReanalyze(n);
}

void unmergeIndexOperands(ILNode* n)
{
    if (!n)
        fail(__LINE__, "NULLが来た");
    if (!is_index_form(n) || IL_Op(n, 2) || !is_pointer_sum(IL_Op(n, 1)))
        return;
    ILNode* sum = IL_Op(n, 1);
    ILNode* second = IL_Op(sum, 2);
    ILNode* index = nullptr;
    if (IL_Kind(n) == IL_BYTE_INDEX) {
        index = IL_DetachNode(second);
    } else if (IL_Kind(n) == IL_SCALE_INDEX) {
        const int32_t scale = IL_Word32(n, IL_WORD_SHIFT) & 0xFF;
        if (scale != 2 && scale != 4)
            return;
        if (second && IL_Kind(second) == IL_MUL && IL_Op(second, 1) && is_int_const(IL_Op(second, 2), false) &&
            NodeAttrCode(second) == DecideResultType(IL_Op(second, 1), IL_Op(second, 2)) &&
            GetIntValueOfConst(IL_Op(second, 2)) == scale) {
            index = IL_DetachNode(IL_Op(second, 1));
            IL_FreeTree(IL_DetachNode(second));
        } else if (opt_mopt_unmerge_scale_index_add_for_const && is_int_const(second, true)) {
            const int64_t v = NodeAttrCode(second) == ATTR_UNSIGNED_INT_4 ? (int64_t)(uint32_t)GetIntValueOfConst(second)
                                                                          : (int64_t)GetIntValueOfConst(second);
            if (v % scale != 0 || v / scale > 2147483647)
                return;
            index = Par_MakeIntConstNode(v / scale, ATTR_SIGNED_INT_4);
            IL_FreeTree(IL_DetachNode(second));
        } else {
            return;
        }
    } else {
        fail(__LINE__, "Indexノードでない");
    }
    ILNode* base = IL_DetachNode(IL_Op(sum, 1));
    IL_SwapNodes(sum, base);
    IL_FreeTree(sum);
    IL_SetOp(n, 2, index);
    IL_SetParent(index, n);
    ++indexRewriteCount;
    Register_RefPoints_Of_Tree(n);
    Hopt_RegisterTreeToReanalyze(n);
}

namespace {

void changeReductionIndexToIndirect(Loop* loop)
{
    if (!loop || CflowIsDummyLoop(loop) || !loop->LoopPreheader || !loop->LoopPreheader->Stmt)
        return;
    for (ILNode* h : IL_Stmts(loop->LoopPreheader)) {
        ILNode* s = IL_Op(h, 1);
        if (!s || IL_Kind(s) != IL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_CONST)
            continue;
        ILNode* t = IL_Op(s, 1);
        if (!t || IL_Kind(t) != IL_OPT_TEMP)
            continue;
        if (!Dflow_IsRefNode(t) || !RP(t))
            fail(__LINE__, "参照点でない");
        RefPoint* r = RP(t);
        if (!(r->RefFlagWord & RF_OptimizerMark) || (r->RefFlagWord & RF_HasDependenceToOutside))
            continue;
        if (!r->Object || r->Object->AnalysisLevel != FULL_DEPENDENCE)
            continue;
        if (Dflow_IsSideEffectRef(t))
            fail(__LINE__, "ダミー変数には依存はない");
        enum { CAPACITY = 64 };
        ILNode* forms[CAPACITY];
        int32_t count = 0;
        if (!reduction_uses(t, loop, forms, &count, CAPACITY))
            continue;
        r->RefFlagWord &= ~(uint32_t)RF_OptimizerMark;
        for (int32_t i = 0; i < count; ++i)
            changeIndexToIndirect(forms[i]);
    }
}

} // namespace

void ChangeIndexToIndirectAfterReduction(Loop* loop)
{
    if (!loop)
        return;
    for (Loop* child = loop->FirstChildLoop; child; child = child->NextLoop)
        ChangeIndexToIndirectAfterReduction(child);
    changeReductionIndexToIndirect(loop);
    if (!loop->ParentLoop)
        Reanalyze_Registered_Objects();
}

void ChangeAllIndexToIndirect(void)
{
    if (opt_mopt_change_index_predump)
        dump_function("ChangeAllIndexToIndirect MIL PreDump");
    walk_scope(changeIndexToIndirect);
    Reanalyze_Registered_Objects();
    if (opt_mopt_change_index_postdump)
        dump_function("ChangeAllIndexToIndirect MIL PostDump");
}

void MergeIndexOperandsIntoAdd(void)
{
    indexRewriteCount = 0;
    if (opt_mopt_merge_index_predump)
        dump_function("MergeIndexOperandsIntoAdd MIL PreDump");
    if (current_scope)
        for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
            if (!b->Stmt)
                continue;
            /* which forms keep their index is settled before any of them
             * changes, so that every one of a repeated address merges */
            block_forms.clear();
            calls_before.clear();
            calls_seen = 0;
            for (ILNode* h : IL_Stmts(b))
                if (ILNode* s = IL_Op(h, 1))
                    IL_WalkTreePostOrder(s, [](ILNode* x) {
                        if (is_index_form(x) && IL_Op(x, 2)) {
                            block_forms.push_back(x);
                            calls_before.push_back(calls_seen);
                        } else if (IL_Kind(x) == IL_CALL) {
                            ++calls_seen;
                        }
                    });
            std::vector<ILNode*> merged;
            for (size_t i = 0; i < block_forms.size(); ++i)
                if (!keeps_index(i))
                    merged.push_back(block_forms[i]);
            for (ILNode* x : merged)
                mergeIndexOperands(x);
        }
    block_forms.clear();
    calls_before.clear();
    Reanalyze_Registered_Objects();
    report("%llu個のIndexノードの両オペランドをADD化");
    if (opt_mopt_merge_index_postdump)
        dump_function("MergeIndexOperandsIntoAdd MIL PostDump");
}

void UnmergeIndexAddOperands(void)
{
    indexRewriteCount = 0;
    if (opt_mopt_unmerge_index_predump)
        dump_function("UnmergeIndexAddOperands MIL PreDump");
    walk_scope(unmergeIndexOperands);
    Reanalyze_Registered_Objects();
    report("%llu個のIndexノードのADDを分解");
    if (opt_mopt_unmerge_index_postdump)
        dump_function("UnmergeIndexAddOperands MIL PostDump");
}
