/*
 * Inline expansion of one call.  The callee's basic blocks are copied into
 * the caller (placed before the caller's epilogue), its labels and TEMPs are
 * moved out of the caller's ranges, its local symbols are replaced by the
 * caller's copies of them, and the copy is spliced in at the call: the block
 * of the call is split before the call's statement, the arguments are
 * assigned to the copied parameters, every RETURN becomes an assignment to
 * the TEMP that takes the call's place, and the two ends are joined to the
 * copy.  Chains of blocks with one successor are merged afterwards.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/inline_dump.h"
#include "MEM/mem_mgr.h"
#include "MilInline/inline_graph.h"
#include "MilInline/inline_map.h"
#include "MilInline/inline_unit_state.h"
#include "MilInline/inline_walk.h"
#include "Option/kx_option.h"
#include "cmn/message.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

[[noreturn]] void expand_error(int line, const char* text) { LogicalError("MilInline/expand_il", line, 1, text, nullptr); }

/* Every node of a tree, children first. */
template <class F> void walk(ILNode* n, int error_line, F&& f)
{
    InlineWalkTree(n, error_line, [](int line, const char* text) { expand_error(line, text); }, f);
}

/* The old and the copied tree side by side: every CALL with its copy. */
void register_calls(const ILNode* old_node, const ILNode* copy, HashTable* map)
{
    if (!old_node)
        return;
    if (!copy)
        expand_error(1123, "コピーの方だけNULL");
    if (IL_Kind(old_node) != IL_Kind(copy))
        expand_error(1125, "子供の数が異なる");
    if (IL_Kind(old_node) == IL_CALL)
        HashInsert(map, InlineMapKey(old_node), (HashWord)(uintptr_t)copy);
    if (!IL_HasWalkableShape(old_node))
        expand_error(1156, "子供の数がおかしい");
    /* two trees side by side */
    const bool paired = IL_AllChildPairs(old_node, copy, [map](const ILNode* a, const ILNode* b) {
        register_calls(a, b, map);
        return true;
    });
    if (!paired)
        expand_error(1125, "子供の数が異なる");
}

/* The statement numbers of a copy from another unit index that unit's
 * statement positions, not the caller's: such a copy carries none. */
std::vector<BBlock*> copy_blocks(FunctionRecord* callee, HashTable* call_sites, bool other_unit)
{
    std::vector<BBlock*> copies;
    std::vector<std::pair<BBlock*, BBlock*>> pairs;
    HashTable* block_map = HashCreate(64, Inline_MemSection);
    for (BBlock* b = callee->FirstBBlock; b; b = b->Sequence) {
        BBlock* n = BBlock_New();
        n->Kind = b->Kind >= BB_START && b->Kind <= BB_ENTRY_EPI ? BB_OTHER : b->Kind;
        n->TripCount = b->TripCount;
        InlineEachStmt(b, [&](ILNode* head) {
            ILNode* old_stmt = IL_Op(head, 1);
            if (!old_stmt)
                return;
            ILNode* stmt = IL_CopyTree(old_stmt);
            BBlock_InsertStmt(nullptr, stmt, n, 0);
            ILNode* new_head = IL_GetStmtHead(stmt);
            IL_SetWord32(new_head, IL_WORD_STMT_NO, other_unit ? 0 : IL_Word32(head, IL_WORD_STMT_NO));
            IL_SetWord32(new_head, IL_WORD_MIL_STMT_FLAG, IL_Word32(head, IL_WORD_MIL_STMT_FLAG));
            if (call_sites)
                register_calls(old_stmt, stmt, call_sites);
        });
        if (b->Label && IL_ListFirst(b->Label)) {
            n->Label = IL_CopyTree(b->Label);
            IL_SetWordPtr(n->Label, IL_WORD_BBLOCK, n);
        }
        HashInsert(block_map, InlineMapKey(b), (HashWord)(uintptr_t)n);
        pairs.emplace_back(b, n);
        copies.push_back(n);
    }
    for (const auto& [b, n] : pairs)
        for (BBlockEdge* s = b->HeadSuccList; s; s = s->Next) {
            auto* target = reinterpret_cast<BBlock*>((uintptr_t)HashLookup(block_map, InlineMapKey(s->BBlock_)));
            if (!target)
                expand_error(1005, "succのコピーがない");
            BBlockEdge* e = BBlock_Connect(n, target, s->Kind);
            if (e)
                e->BranchProb = s->BranchProb;
        }
    HashDestroy(block_map);
    return copies;
}

/* The label-number words of a node, or none. */
int label_word(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_CASE_LABEL: case IL_LABEL_DEF: case IL_RANGE: return 2;
    case IL_CASE_LIST: return IL_Word32(n, 3) == -1 ? 0 : 3;
    case IL_LABEL_REF: return 3;
    default: return 0;
    }
}

struct TempRange {
    int32_t min = -1, max = 0;
    bool any = false;
    void see(int32_t t)
    {
        if (!any || t < min) min = t;
        if (!any || t > max) max = t;
        any = true;
    }
};

TempRange temp_range(BBlock* b, int line)
{
    TempRange r;
    InlineEachStmt(b, [&](ILNode* h) {
        walk(h, line, [&](ILNode* n) {
            if (IL_Kind(n) == IL_TEMP)
                r.see(IL_Word32(n, IL_WORD_TEMP));
        });
    });
    return r;
}

void merge_range(TempRange& into, const TempRange& r)
{
    if (!r.any)
        return;
    into.see(r.min);
    into.see(r.max);
}

/* Labels and TEMPs of the copy moved out of the caller's ranges; returns the
 * temp base, the highest TEMP number the caller uses after the copy. */
int32_t renumber_copy(const std::vector<BBlock*>& copies, FunctionRecord* caller)
{
    const int32_t base = caller->LabelCounter > 0 ? caller->LabelCounter : 0;
    int32_t high = base - 1;
    for (BBlock* b : copies) {
        auto shift_label = [&](ILNode* n) {
            if (const int w = label_word(n)) {
                const int32_t v = IL_Word32(n, w) + base;
                IL_SetWord32(n, w, v);
                if (v > high)
                    high = v;
            }
        };
        InlineEachStmt(b, [&](ILNode* h) { walk(h, 910, shift_label); });
        if (b->Label)
            walk(b->Label, 910, shift_label);
        b->Func = caller;
    }
    if (high >= base)
        caller->LabelCounter = high + 1;

    TempRange copy, whole;
    for (BBlock* b : copies)
        merge_range(copy, temp_range(b, 777));
    for (BBlock* b : IL_SequenceBlocks(caller)) merge_range(whole, temp_range(b, 777));
    int32_t temp_base = whole.max > copy.max ? whole.max : copy.max;
    /* the caller's own TEMPs, the copy being among its blocks already */
    TempRange own;
    for (BBlock* b : IL_SequenceBlocks(caller)) {
        bool is_copy = false;
        for (BBlock* c : copies)
            is_copy = is_copy || c == b;
        if (!is_copy)
            merge_range(own, temp_range(b, 777));
    }
    if (own.any && copy.any && copy.min <= own.max && own.min <= copy.max) {
        const int64_t shift = (int64_t)own.max - copy.min + 1;
        if ((int64_t)copy.max + shift > 2147483647) {
            Msg_Output(nullptr, 0, 3015, nullptr);
            std::exit(9);
        }
        for (BBlock* b : copies)
            InlineEachStmt(b, [&](ILNode* h) {
                walk(h, 833, [&](ILNode* n) {
                    if (IL_Kind(n) == IL_TEMP)
                        IL_SetWord32(n, IL_WORD_TEMP, (int32_t)(IL_Word32(n, IL_WORD_TEMP) + shift));
                });
            });
        temp_base = (int32_t)(copy.max + shift);
        if (IL_TempCounter < temp_base)
            IL_TempCounter = temp_base;
    } else if (copy.any && copy.max > IL_TempCounter) {
        IL_TempCounter = copy.max;
    }
    return temp_base;
}

void scale_copy_counts(const std::vector<BBlock*>& copies, const CallGraphEdge* edge)
{
    const FunctionRecord* callee = edge->callee->entry->function;
    const float e = edge->count;
    const float f = callee->FirstBBlock ? callee->FirstBBlock->TripCount : -1.0f;
    if (e == -1.0f || f == -1.0f || f < 0.0001f)
        return;
    const float r = e / f;
    if (r >= 1.0f)
        return;
    for (BBlock* b : copies)
        if (b->TripCount != -1.0f)
            b->TripCount *= r;
}

void remap_copy(const std::vector<BBlock*>& copies, HashTable* map, bool other_unit)
{
    auto remap = [&](ILNode* n) {
        /* symbols, and the constants and loop information of a callee of another unit */
        const int32_t k = IL_Kind(n);
        if (k == IL_INFO_LIST && other_unit) {
            for (int w = 2; w <= 3; ++w)
                if (HashWord v = IL_Word(n, w) ? HashLookup(map, InlineMapKey(IL_WordPtr<void>(n, w))) : 0)
                    IL_SetWord(n, w, v);
            return;
        }
        if (k != IL_ID && k != IL_ARRAY_BASE && k != IL_CONST)
            return;
        const void* s = IL_WordPtr<void>(n, IL_WORD_SYMBOL);
        if (HashWord w = s ? HashLookup(map, InlineMapKey(s)) : 0)
            IL_SetWord(n, IL_WORD_SYMBOL, w);
    };
    for (BBlock* b : copies) {
        if (b->Label)
            walk(b->Label, 496, remap);
        InlineEachStmt(b, [&](ILNode* h) { walk(h, 496, remap); });
    }
}

bool is_struct_kind(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode) == ATTR_KIND_STRING; }

ILNode* new_assign(ILNode* target, ILNode* value)
{
    ILNode* a = IL_NewNode(is_struct_kind(target) ? IL_STR_ASSIGN : IL_ASSIGN);
    ILNode* v = Inline_ConvertNodeType(value, target);
    IL_SetOp(a, 1, target);
    IL_SetParent(target, a);
    IL_SetOp(a, 2, v);
    IL_SetParent(v, a);
    return a;
}

ILNode* skip_link(ILNode* n) { return n && IL_Kind(n) == IL_LINK_VARIABLE_CHILD ? IL_Parent(n) : n; }

void merge_chain(BBlock* b)
{
    while (b && BBlock_NumSucc(b) == 1) {
        BBlock* s = b->HeadSuccList->BBlock_;
        if (!BBlock_MergeWithSucc(b, s))
            break;
    }
}

void splice_copy(CallGraphEdge* edge, const std::vector<BBlock*>& copies, HashTable* map, int32_t temp_base)
{
    FunctionRecord* callee = edge->callee->entry->function;
    ILNode* call = edge->call;
    ILNode* head = IL_GetStmtHead(call);
    ILNode* stmt = head ? IL_Op(head, 1) : nullptr;
    BBlock* b = stmt ? IL_GetBBlockOfNode(stmt) : nullptr;
    if (!b)
        expand_error(__LINE__, "callを含む文がない");
    BBlock* a = BBlock_Split(b, stmt);
    BBlock_DeleteEdge(b, a);

    /* parameters take the arguments' values before the body */
    int32_t i = 0;
    if (ILNode* args = IL_Op(call, 1))
        for (ILNode* arg = IL_ListFirst(args); arg; arg = IL_NextElement(arg), ++i) {
            DictSymbol* p = Inline_ParamAt(callee, i);
            auto* mapped = p ? reinterpret_cast<DictSymbol*>((uintptr_t)HashLookup(map, InlineMapKey(p))) : nullptr;
            if (!mapped)
                expand_error(1401, "paramのマッピング先がない");
            ILNode* id = IL_NewNode(IL_ID);
            IL_SetWordPtr(id, IL_WORD_SYMBOL, mapped);
            const TypePair t = Dict_GetSymbolType(&mapped->Attribute);
            IL_SetNodeType(id, t.Attribute, t.TypeCode);
            ILNode* value = IL_DetachNode(IL_Op(arg, 1));
            BBlock_InsertStmt(nullptr, new_assign(id, value), b, 0);
        }

    /* the call's value */
    ILNode* parent = skip_link(IL_Parent(call));
    ILNode* temp = nullptr;
    if (parent && IL_Kind(parent) == IL_STMT_HEAD) {
        BBlock_DeleteStmt(stmt, 1);
    } else {
        if (opt_inline_change_temp_num_for_replacing_call_node && IL_TempCounter > temp_base) {
            const int32_t keep = IL_TempCounter;
            temp = IL_NewNode(IL_TEMP);
            IL_SetWord32(temp, IL_WORD_TEMP, temp_base + 1);
            IL_TempCounter = keep;
        } else {
            if (IL_TempCounter < temp_base)
                expand_error(1276, "temp番号の設定がおかしい");
            temp = IL_NewNode(IL_TEMP);
        }
        const TypePair t = IL_GetNodeType(call);
        IL_SetNodeType(temp, t.Attribute, t.TypeCode);
        IL_SwapNodes(temp, call);
        IL_FreeTree(call);
    }
    edge->call = nullptr;

    /* every RETURN gives the call's value */
    for (BBlock* c : copies)
        InlineEachStmt(c, [&](ILNode* h) {
            ILNode* ret = IL_Op(h, 1);
            if (!ret || IL_Kind(ret) != IL_RETURN)
                return;
            ILNode* value = IL_Op(ret, 1);
            if (value && temp) {
                IL_DetachNode(value);
                ILNode* target = IL_CopyNode(temp);
                BBlock_InsertStmt(ret, new_assign(target, value), c, 1);
            } else if (value && Inline_HasSideEffect(value)) {
                IL_DetachNode(value);
                BBlock_InsertStmt(ret, value, c, 1);
            }
            BBlock_DeleteStmt(ret, 1);
        });

    BBlock_Connect(b, copies.front(), EDGE_UNCOND);
    BBlock_Connect(copies.back(), a, EDGE_UNCOND);
    if (opt_inline_merge_bblocks) {
        BBlock* last = copies.back();
        if (BBlock_NumPred(last) == 1)
            last = last->HeadPredList->BBlock_;
        merge_chain(last);
        merge_chain(b);
    }
}

void section(FILE* f, const char* title)
{
    std::fputs("***********************************************\n", f);
    std::fputs(title, f);
    std::fputs("***********************************************\n", f);
}

void dump_dict(FILE* f, const char* title, const FunctionRecord* function)
{
    section(f, title);
    Inline_DumpFuncRecord(f, unit_root, 0);
    Inline_DumpFuncRecord(f, function, 0);
}

} // namespace

ILNode* Inline_ConvertNodeType(ILNode* x, ILNode* t)
{
    if (!IL_KindTable[IL_Kind(x)].typed || !IL_KindTable[IL_Kind(t)].typed)
        return x;
    const TypePair xt = IL_GetNodeType(x);
    const TypePair tt = IL_GetNodeType(t);
    const int32_t code = Attr_CodeOfType(tt);
    /* A structure or union is copied as it is (the call graph let only equal
     * sizes through): no conversion exists between two of them, whichever of
     * the structure and string codes each side carries. */
    if (Attr_KindOfTypeCode(xt.TypeCode) == ATTR_KIND_STRING && Attr_KindOfTypeCode(tt.TypeCode) == ATTR_KIND_STRING)
        return x;
    if (Attr_KindOfTypeCode(xt.TypeCode) == Attr_KindOfTypeCode(tt.TypeCode)) {
        /* Integers of different sizes keep their conversion too: the value
         * assigned to a narrow parameter is the narrowed one wherever the
         * optimizer propagates it, as at a call. */
        if (Attr_CodeOfType(xt) == code)
            return x;
    }
    /* A value whose conversion the front end dropped into its parent (a wide
     * argument of a narrow parameter) is converted by the new node now: left
     * marked, code generation would narrow it a second time. */
    if (xt.TypeCode & TYPECODE_CAST_IS_DELETED)
        IL_SetNodeType(x, xt.Attribute, xt.TypeCode & ~(uint32_t)TYPECODE_CAST_IS_DELETED);
    ILNode* conv = IL_NewNode(IL_CONV);
    IL_SetNodeType(conv, tt.Attribute, tt.TypeCode & ~(uint32_t)(TYPECODE_IS_VOLATILE | TYPECODE_IS_CONSTANT));
    IL_SetOp(conv, 1, x);
    IL_SetParent(x, conv);
    return conv;
}

bool Inline_HasSideEffect(const ILNode* x)
{
    bool found = false;
    walk(const_cast<ILNode*>(x), 1578, [&](ILNode* n) {
        const int32_t k = IL_Kind(n);
        if (k == IL_CALL || k == IL_LIB_CALL)
            found = true;
        else if (IL_KindTable[k].typed && (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE))
            found = true;
        else if (k == IL_ID)
            for (const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); s; s = s->Parent) {
                if (Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
                    found = true;
                if (opt_inline_unoptimize_global_variables && Sym_Class(s) != CLASS_AUTO &&
                    Sym_Class(s) != CLASS_REGISTER)
                    found = true;
            }
    });
    return found;
}

HashTable* Inline_ExpandEdge(CallGraphEdge* edge, int32_t count)
{
    FunctionRecord* caller = edge->caller->entry->function;
    FunctionRecord* callee = edge->callee->entry->function;
    /* the caller's unit is current for the expansion, which creates its
     * records there; the unit current before is current again afterwards */
    InlineUnit* const caller_unit = edge->caller->entry->unit;
    InlineUnit* const previous = Inline_EnterUnit(caller_unit);
    current_function = caller;
    current_function_name = Function_Name(caller);
    IL_TreeMemSection = IL_TreeMemTbl[caller->FuncNo];
    BBlockMemSection = BBlockMemTbl[caller->FuncNo];
    IL_ClearNodeFreeLists();
    const bool dump = opt_inline_interdump || count == opt_inline_inline_count_for_dump;
    if (dump) {
        FILE* f = Inline_DumpFile(1);
        dump_dict(f, "***************** caller dict *****************\n", caller);
        section(f, "***************** caller  IL ******************\n");
        Hopt_DumpFunction(f, caller);
        dump_dict(f, "***************** callee dict *****************\n", callee);
        section(f, "***************** callee  IL ******************\n");
        Hopt_DumpFunction(f, callee);
    }
    MemSection* dict_section = nullptr;
    CreateMemSection(&dict_section, "&CurrentDictMap_MemSection");
    HashTable* map = Inline_MergeDictionary(edge, dict_section);
    if (dump) {
        FILE* f = Inline_DumpFile(1);
        dump_dict(f, "************** merged caller dict *************\n", caller);
        dump_dict(f, "***************** callee dict *****************\n", callee);
    }
    HashTable* call_sites = edge->callee->first_out ? HashCreate(30, Inline_MemSection) : nullptr;
    const bool other_unit = edge->caller->entry->unit != edge->callee->entry->unit;
    const std::vector<BBlock*> copies = copy_blocks(callee, call_sites, other_unit);
    const int32_t temp_base = renumber_copy(copies, caller);
    scale_copy_counts(copies, edge);
    remap_copy(copies, map, other_unit);
    if (opt_inline_dump_dict_mapping || count == opt_inline_inline_count_for_dump) {
        FILE* f = Inline_DumpFile(1);
        section(f, "**************** dict mapping *****************\n");
        for (uint32_t b = 0; b < map->bucket_count; ++b)
            for (HashEntry* e = static_cast<HashEntry*>(map->buckets[b]); e; e = e->next)
                std::fprintf(f, "[%x] -> [%x]\n", (unsigned)e->key, (unsigned)e->value);
        std::fflush(f);
    }
    splice_copy(edge, copies, map, temp_base);
    if (dump) {
        FILE* f = Inline_DumpFile(1);
        section(f, "***************** inlined IL ******************\n");
        Hopt_DumpFunction(f, caller);
    }
    caller_unit->flags |= 1u;
    DeleteMemSection(dict_section);
    Inline_LeaveUnit(caller_unit, previous);
    return call_sites;
}
