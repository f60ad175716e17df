/*
 * The inliner proper: every function of the units in memory is listed, a
 * call graph is built from the seed functions, each call edge is judged
 * (may it be inlined, and with what profit), and the best candidate is
 * expanded, one at a time, while its cost fits the budget of statements
 * that max_total_code_increase_factor allows.  After each expansion the graph
 * is brought up to date: the calls copied in become new edges, the caller
 * grows, and a callee that lost its last caller and may be deleted leaves its
 * unit.  A callee deleted by the inlining costs nothing, so that even the
 * default budget of 0 inlines every static function called once.
 */
#include "MilInline/inline_graph.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/inline_dump.h"
#include "MilGen/cif_unit.h"
#include "MilInline/inline_map.h"
#include "MilInline/inline_unit_state.h"
#include "MilInline/inline_walk.h"
#include "Option/kx_option.h"

// Turns the functions of the units into a graph of nodes and call edges, then repeatedly picks an
// edge, has it expanded and repairs the graph around it. An edge sits on its caller's out list,
// its callee's in list and, while CGE_INLINABLE is set, the candidate list; these must change
// together. Function entries, nodes and edges come from Inline_MemSection and are not freed one by
// one here, so an edge taken off its lists can still be read. Work on a unit's own records needs
// that unit to be current, hence the enter and leave pairs.
FuncList* Inline_Functions;

namespace {

[[noreturn]] void graph_error(int line, const char* text) { LogicalError("MilInline/inline_main", line, 1, text, nullptr); }

// The memory is zeroed, so links and flags need no setting. An unknown count is -1 and not 0, so
// counts must be stored explicitly.
template <class T> T* alloc() { return static_cast<T*>(AllocSectionMemZero(Inline_MemSection, (int32_t)sizeof(T))); }

/* Unlinks a function of the current unit and closes up the numbers behind it. */
void delete_from_current_unit(FunctionRecord* f);

// The position in this table is the reason number that the checks store, so the order must not
// change. A new text goes at the end, and the upper bound in Inline_ReasonText moves with it.
const char* const reasons[] = {"再帰呼び出し",
                               "モジュール間呼び出し",
                               "ユーザオプション",
                               "callerが大き過ぎる",
                               "calleeが大き過ぎる",
                               "（展開後の）関数が大き過ぎる",
                               "#pragma inlineの展開回数の上限を超えた",
                               "引数の型が合わない",
                               "引数の数が異なる",
                               "calleeが可変引数を持つ",
                               "calleeのファイルにstatic変数が含まれる",
                               "callee中にstatic変数の参照が含まれる",
                               "callsiteの実行回数が少ない",
                               "callerの実行回数が少ない"};

enum { FR_ITEM_IS_MAIN = 1u << 16, FR_ITEM_PRAGMA_INLINE = 1u << 27 };
/* the function item's word that links the second chain of the unit's functions */
enum { CIF_FUNCTION_RELATED_WORD = 144 / 4 };

bool is_pragma_inline(const FunctionRecord* f) { return (f->ItemFlags & FR_ITEM_PRAGMA_INLINE) != 0; }
bool is_pragma_inline(const CallGraphNode* n) { return is_pragma_inline(n->entry->function); }

// The text is taken by its stored length, not up to a terminator. Symbols without a name all give
// the same placeholder and so compare as equal names.
std::string symbol_name(const DictSymbol* s)
{
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "(null)";
}

/* Every node of a tree, children first. */
template <class F> void walk(ILNode* n, int error_line, F&& f)
{
    InlineWalkTree(n, error_line, [](int line, const char* text) { graph_error(line, text); }, f);
}

/* Every statement of a function, block by block. */
template <class F> void each_statement(FunctionRecord* f, F&& visit)
{
    for (BBlock* b : IL_SequenceBlocks(f)) InlineEachStmt(b, [&](ILNode* h) { visit(IL_Op(h, 1)); });
}

// Steps over one link node, so that a test on the parent sees the node that really uses the value.
ILNode* skip_link(ILNode* n) { return n && IL_Kind(n) == IL_LINK_VARIABLE_CHILD ? IL_Parent(n) : n; }

// Gives null for a call through a pointer or any other computed callee; visit then records the
// caller as having an unknown callee.
DictSymbol* callee_symbol(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID)
        return nullptr;
    DictSymbol* s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    return s && Sym_Kind(s) == KIND_FUNCTION ? s : nullptr;
}

/* The function-name tables: the name text is the key. */
uint32_t name_hash(HashWord key)
{
    const auto* s = reinterpret_cast<const DictSymbol*>(key);
    uint32_t h = 0;
    const std::string n = symbol_name(s);
    // The hash is a plain sum of characters: "ab" and "ba" both give 195 and share a bucket, and
    // name_equal tells them apart. The cast to signed char gives the same sum whether or not plain
    // char is signed.
    for (char c : n)
        h += (uint32_t)(int32_t)(signed char)c;
    return h;
}

// Two units hold different symbol records for one function, so equal pointers are only a shortcut
// and the text decides.
int name_equal(HashWord a, HashWord b)
{
    return a == b || symbol_name(reinterpret_cast<const DictSymbol*>(a)) == symbol_name(reinterpret_cast<const DictSymbol*>(b));
}

FuncListEntry* lookup_function(HashTable* table, const DictSymbol* s)
{
    if (!table || !s)
        return nullptr;
    return reinterpret_cast<FuncListEntry*>(HashLookupCustom(table, (HashWord)s, name_hash, name_equal));
}

// The entry remembers its node, so a function has one node however many calls lead to it. A
// callee's node is made when the first edge to it is, before its own body has been walked; its
// statement count is 0 until visit reaches it.
CallGraphNode* node_of(CallGraph* g, FuncListEntry* e)
{
    if (e->node)
        return e->node;
    auto* n = alloc<CallGraphNode>();
    n->entry = e;
    n->graph = g;
    n->count = e->count;
    n->prev = g->last;
    if (g->last)
        g->last->next = n;
    else
        g->first = n;
    g->last = n;
    e->node = n;
    return n;
}

// Appends the edge to the caller's out list and the callee's in list. The count is that of the
// block now holding the call, so for a call copied by an expansion it is the copy's scaled count;
// -1 means unknown.
CallGraphEdge* new_edge(CallGraphNode* caller, CallGraphNode* callee, ILNode* call)
{
    auto* e = alloc<CallGraphEdge>();
    e->caller = caller;
    e->callee = callee;
    e->call = call;
    BBlock* b = IL_GetBBlockOfNode(call);
    e->count = b ? b->TripCount : -1.0f;
    e->prev_out = caller->last_out;
    if (caller->last_out)
        caller->last_out->next_out = e;
    else
        caller->first_out = e;
    caller->last_out = e;
    e->prev_in = callee->last_in;
    if (callee->last_in)
        callee->last_in->next_in = e;
    else
        callee->first_in = e;
    callee->last_in = e;
    // With the leaf-side option the mark is not given here: mark_forced_from_leaves hands it out
    // in stages.
    if (opt_inline_inline_all_functions_with_pragma_inline && !opt_inline_expand_force_inline_edge_from_leaf_side &&
        is_pragma_inline(callee))
        e->flags |= CGE_FORCED;
    return e;
}

// Walks one body, makes an edge for each call whose callee is found, then goes on to the callees.
// FLE_VISITED is set before the descent, so recursion ends and no body is counted twice.
void visit(CallGraph* g, FuncListEntry* e)
{
    if (e->flags & FLE_VISITED)
        return;
    e->flags |= FLE_VISITED;
    CallGraphNode* n = node_of(g, e);
    int32_t statements = 0, refs = 0;
    each_statement(e->function, [&](ILNode* stmt) {
        ++statements;
        walk(stmt, 3781, [&](ILNode* x) {
            const int32_t k = IL_Kind(x);
            if (k == IL_ID || k == IL_TEMP)
                ++refs;
            if (k == IL_LIB_CALL)
                n->flags |= CGN_HAS_LIB_CALL;
            if (k != IL_CALL)
                return;
            DictSymbol* s = callee_symbol(x);
            /* a name of the caller's own unit first, then the external functions of every unit */
            FuncListEntry* callee = lookup_function(static_cast<HashTable*>(e->unit->function_names), s);
            if (!callee)
                callee = lookup_function(g->extern_names, s);
            // A call through a pointer and a call of a function without a body both end here,
            // since only functions with blocks are in the name tables.
            if (!callee) {
                n->flags |= CGN_HAS_UNKNOWN_CALLEE;
                return;
            }
            new_edge(n, node_of(g, callee), x);
        });
    });
    n->statements = statements;
    n->reference_points = refs;
    n->count = e->count;
    // The ceiling is fixed from the size before any expansion and does not grow with the caller:
    // 20 statements and a limit of 3 allow 60. A limit of 0 or less gives 0, and
    // Inline_WithinLimits ignores the ceiling when the limit is negative.
    if (opt_inline_inline_all_functions_with_pragma_inline)
        n->pragma_limit = statements * (opt_inline_pragma_inline_limit > 0 ? opt_inline_pragma_inline_limit : 0.0);
    // The descent waits until the body is fully walked, so a caller's edges are all in place
    // before its callees are entered.
    for (CallGraphEdge* x = n->first_out; x; x = x->next_out)
        visit(g, x->callee->entry);
}

/* Whether a statement takes the address of a parameter or of a part of one. */
bool takes_parameter_address(FunctionRecord* f)
{
    bool found = false;
    each_statement(f, [&](ILNode* stmt) {
        walk(stmt, 4829, [&](ILNode* x) {
            if (IL_Kind(x) != IL_ADDRESS)
                return;
            // Any parameter below the address node counts, even one used only as an index inside
            // it, so the answer leans towards yes.
            walk(x, 4829, [&](ILNode* y) {
                if (IL_Kind(y) != IL_ID)
                    return;
                const DictSymbol* s = IL_WordPtr<DictSymbol>(y, IL_WORD_SYMBOL);
                if (s && Sym_Kind(s) == KIND_PARAMETER)
                    found = true;
            });
        });
    });
    return found;
}

// Looks for static data, by name or as an array base. Static functions do not count.
bool refers_to_static(FunctionRecord* f)
{
    bool found = false;
    each_statement(f, [&](ILNode* stmt) {
        walk(stmt, 4988, [&](ILNode* x) {
            const int32_t k = IL_Kind(x);
            if (k == IL_ID || k == IL_ARRAY_BASE) {
                const DictSymbol* s = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL);
                if (s && Sym_Class(s) == CLASS_STATIC && Sym_Kind(s) != KIND_FUNCTION)
                    found = true;
            }
        });
    });
    return found;
}

// The list ends with a null pointer, a null list counts as empty, and names must match exactly.
bool on_list(char** list, const std::string& name)
{
    for (char** p = list; p && *p; ++p)
        if (name == *p)
            return true;
    return false;
}

// An entry is split at its first arrow: "main->init" matches caller main and callee init. Blanks
// are not trimmed, and an entry without an arrow matches nothing.
bool on_edge_list(const std::string& caller, const std::string& callee)
{
    for (char** p = opt_inline_inline_edge; p && *p; ++p) {
        const std::string entry = *p;
        const size_t arrow = entry.find("->");
        if (arrow != std::string::npos && entry.substr(0, arrow) == caller && entry.substr(arrow + 2) == callee)
            return true;
    }
    return false;
}

bool user_refuses_callee(FunctionRecord* callee)
{
    if (callee->RegAttrFlags & ((1u << 5) | (1u << 18) | (1u << 22)))
        return true;
    if (callee->RegAttrFlags & (1u << 18))
        return false;
    // A single call in the body with this bit set is enough to refuse the callee as a whole.
    bool flagged = false;
    each_statement(callee, [&](ILNode* stmt) {
        walk(stmt, 4829, [&](ILNode* x) {
            if (IL_Kind(x) == IL_CALL && (IL_Word32(x, 3) & (1 << 3)))
                flagged = true;
        });
    });
    return flagged;
}

/* Two types are compatible when their kinds are equal or both are integer or
 * floating point.  A structure or union passed or returned by value is
 * copied whole into (or out of) the callee's variable, so the two must have
 * the same size. */
bool compatible(TypePair a, TypePair b)
{
    const int32_t ka = Attr_KindOfTypeCode(a.TypeCode), kb = Attr_KindOfTypeCode(b.TypeCode);
    // If either side is a structure or string, both must be, and their Attribute values must
    // agree; no conversion node could make up a difference.
    if ((ka == ATTR_KIND_STRING || kb == ATTR_KIND_STRING) && (ka != kb || a.Attribute != b.Attribute))
        return false;
    // A pointer matches only a pointer, even where both kinds would otherwise be equal.
    const bool pa = (a.TypeCode & TYPECODE_IS_POINTER) != 0, pb = (b.TypeCode & TYPECODE_IS_POINTER) != 0;
    if (pa != pb)
        return false;
    // An integer may meet a floating-point value because Inline_ConvertNodeType puts a conversion
    // node above the argument when it is assigned.
    return ka == kb || ((ka == ATTR_KIND_INTEGER || ka == ATTR_KIND_FLOAT) && (kb == ATTR_KIND_INTEGER || kb == ATTR_KIND_FLOAT));
}

/* Can the callee's body be carried into the caller's unit?  The merge looks
 * at the caller's unit, made current for the test. */
bool can_merge_across_units(const CallGraphEdge* e)
{
    InlineUnit* const unit = e->caller->entry->unit;
    InlineUnit* const previous = Inline_EnterUnit(unit);
    const bool ok = Inline_CanMergeAcrossUnits(e);
    Inline_LeaveUnit(unit, previous);
    return ok;
}

// New candidates go to the front. The list is not sorted by profit, but its order still matters:
// select_edge lets the edge nearer the front win a tie.
void push_candidate(CandidateList& list, CallGraphEdge* e)
{
    e->prev_candidate = nullptr;
    e->next_candidate = list.first;
    if (list.first)
        list.first->prev_candidate = e;
    list.first = e;
}

// An edge that is not on the list has null links and is not the first, so unlinking it changes
// nothing.
void unlink_candidate(CandidateList& list, CallGraphEdge* e)
{
    if (e->prev_candidate)
        e->prev_candidate->next_candidate = e->next_candidate;
    else if (list.first == e)
        list.first = e->next_candidate;
    if (e->next_candidate)
        e->next_candidate->prev_candidate = e->prev_candidate;
    e->next_candidate = e->prev_candidate = nullptr;
}

// Takes the edge off all its lists but leaves its caller, callee, call and count fields alone,
// because update_graph still uses the edge afterwards. An edge with no neighbour that is not the
// end of its list either means a broken list and is fatal.
void remove_edge(CallGraphEdge* e, CandidateList& list)
{
    CallGraphNode* p = e->caller;
    CallGraphNode* c = e->callee;
    if (e->prev_out) e->prev_out->next_out = e->next_out;
    else if (p->first_out == e) p->first_out = e->next_out;
    else graph_error(2075, "変");
    if (e->next_out) e->next_out->prev_out = e->prev_out;
    else if (p->last_out == e) p->last_out = e->prev_out;
    else graph_error(2083, "変");
    if (e->prev_in) e->prev_in->next_in = e->next_in;
    else if (c->first_in == e) c->first_in = e->next_in;
    else graph_error(2097, "変");
    if (e->next_in) e->next_in->prev_in = e->prev_in;
    else if (c->last_in == e) c->last_in = e->prev_in;
    else graph_error(2105, "変");
    e->next_out = e->prev_out = e->next_in = e->prev_in = nullptr;
    // The flag is what records membership of the candidate list, so it may be cleared only after
    // the edge is unlinked.
    if (e->flags & CGE_INLINABLE)
        unlink_candidate(list, e);
    e->flags &= ~CGE_INLINABLE;
    // The back links of the whole candidate list are checked after each removal, so damage shows
    // up here and not in a later selection.
    const CallGraphEdge* before = nullptr;
    for (const CallGraphEdge* x = list.first; x; x = x->next_candidate) {
        if (x->prev_candidate != before)
            graph_error(2139, "エッジリストがおかしい");
        before = x;
    }
}

FILE* message_dump() { return opt_inline_dump_inline_message ? Inline_DumpFile(1) : nullptr; }

// The refusal is final: reevaluate_edge passes over edges without the flag, and nothing sets it
// again on an existing edge.
void make_uninlinable(CallGraphEdge* e, int reason, CandidateList& list)
{
    if (e->flags & CGE_INLINABLE)
        unlink_candidate(list, e);
    e->flags &= ~CGE_INLINABLE;
    if (FILE* f = message_dump())
        std::fprintf(f, "edge (%s -> %s) becomes uninlinable (%s)\n", Inline_FuncName(e->caller),
                     Inline_FuncName(e->callee), Inline_ReasonText(reason));
}

// Judges a candidate again after the graph around it changed. It can lose its place or get a new
// profit, but an edge refused earlier is not brought back.
void reevaluate_edge(CallGraphEdge* e, CandidateList& list)
{
    if (!(e->flags & CGE_INLINABLE))
        return;
    int reason = 0;
    // With this option the full test is repeated, because update_graph passes the static-variable
    // mark from an expanded callee to its caller, which may itself be the callee of this edge.
    if (opt_inline_not_inline_func_with_static_variables && !Inline_IsInlinable(e, &reason)) {
        make_uninlinable(e, reason, list);
        return;
    }
    /* A callee of another unit whose body changed (a call in it was
     * inlined) may now name what cannot be carried into the caller's unit. */
    if (e->caller->entry->unit != e->callee->entry->unit && !can_merge_across_units(e)) {
        make_uninlinable(e, 1, list);
        return;
    }
    if (!Inline_WithinLimits(e, &reason)) {
        make_uninlinable(e, reason, list);
        return;
    }
    const double old_profit = e->profit;
    // Sizes, counts and the number of callers all feed the profit. The edge need not move, since
    // select_edge scans the entire list.
    e->profit = Inline_Profit(e);
    if (FILE* f = message_dump())
        if (e->profit != old_profit)
            std::fprintf(f, "change edge (%s -> %s) profit: %g ==> %g\n", Inline_FuncName(e->caller),
                         Inline_FuncName(e->callee), old_profit, e->profit);
}

void mark_forced_from_leaves(CandidateList& list)
{
    for (CallGraphEdge* e = list.first; e; e = e->next_candidate) {
        if ((e->flags & CGE_FORCED) || !is_pragma_inline(e->callee))
            continue;
        bool calls_pragma = false;
        for (CallGraphEdge* x = e->callee->first_out; x; x = x->next_out)
            calls_pragma = calls_pragma || is_pragma_inline(x->callee);
        if (!calls_pragma)
            e->flags |= CGE_FORCED;
    }
}

// Removing the out edges may leave a callee without callers, which delete_unreferenced counts on.
// The node itself stays in the graph's list, so loops over the nodes can still meet it and have to
// check CGN_DELETED where it matters.
void delete_node(CallGraphNode* n, CandidateList& list)
{
    n->flags |= CGN_DELETED;
    Inline_DeleteFunction(n->entry);
    while (n->first_out)
        remove_edge(n->first_out, list);
}

// Runs after the body has been copied. Caller and callee differ here, as recursive edges are
// refused, so the loop over the callee's out edges is not disturbed by the edges it adds to the
// caller.
void update_graph(CallGraphEdge* e, HashTable* call_sites, CandidateList& list)
{
    CallGraphNode* p = e->caller;
    CallGraphNode* c = e->callee;
    const bool leaf_first = opt_inline_inline_all_functions_with_pragma_inline &&
                            opt_inline_expand_force_inline_edge_from_leaf_side && (e->flags & CGE_FORCED) &&
                            is_pragma_inline(p);
    if (opt_inline_not_inline_func_with_static_variables && (c->flags & CGN_HAS_REF_TO_STATIC_VARIABLE))
        p->flags |= CGN_HAS_REF_TO_STATIC_VARIABLE;
    // The expanded edge goes first: the profits and the deletion test below must no longer count
    // it as a call of the callee.
    remove_edge(e, list);
    for (CallGraphEdge* x = c->first_out; x; x = x->next_out) {
        // The map leads from each call in the callee's body to its copy in the caller. It is null
        // when the callee had no out edges, and then this loop does not run.
        auto* copy = reinterpret_cast<ILNode*>(call_sites ? (uintptr_t)HashLookup(call_sites, InlineMapKey(x->call)) : 0);
        if (!copy)
            graph_error(1858, "対応するcall-siteがない");
        CallGraphEdge* n = new_edge(p, x->callee, copy);
        n->depth = x->depth + 1;
        n->profit = Inline_Profit(n);
        int reason = 0;
        // If the callee called the caller, the copy is a call of the caller by itself and is
        // refused as recursion. The limits see the caller's old size here; the second pass over
        // its out edges below applies the new one.
        if (Inline_IsInlinable(n, &reason)) {
            n->flags |= CGE_INLINABLE;
            push_candidate(list, n);
        }
    }
    // This has to follow the copying of edges, since deleting the callee empties the out list that
    // was just read.
    if (Inline_CalleeUnreferenced(c)) {
        delete_node(c, list);
        if (opt_inline_print_message)
            std::printf("参照がなくなった関数'%s()'を削除した\n", Inline_FuncName(c));
        if (FILE* f = message_dump())
            std::fprintf(f, "参照がなくなった関数'%s()'を削除した\n", Inline_FuncName(c));
    } else {
        // Part of the callee's executions now happen in the copy, so a callee that stays has its
        // counts lowered.
        Inline_ReduceCalleeCounts(e);
    }
    // Sizes are added, not counted again: a caller of 10 and a callee of 4 give 14, although the
    // expansion may add or drop a few statements.
    p->statements += c->statements;
    p->reference_points += c->reference_points;
    for (CallGraphEdge* x = p->first_in; x;) {
        CallGraphEdge* next = x->next_in;
        reevaluate_edge(x, list);
        x = next;
    }
    for (CallGraphEdge* x = p->first_out; x;) {
        CallGraphEdge* next = x->next_out;
        reevaluate_edge(x, list);
        x = next;
    }
    // If the callee has one call left, that call now removes it, so its profit rises and its cost
    // may fall to 0. The calls the callee makes are judged again because its counts changed.
    if (!(c->flags & CGN_DELETED)) {
        for (CallGraphEdge* x = c->first_in; x; x = x->next_in)
            reevaluate_edge(x, list);
        if (!(c->flags & CGN_DELETED))
            for (CallGraphEdge* x = c->first_out; x; x = x->next_out)
                reevaluate_edge(x, list);
    }
    if (leaf_first)
        mark_forced_from_leaves(list);
}

// Each round deletes one function and starts again at the first node, because the deletion may
// free a function passed earlier: when static f, the only caller of static g, goes, g goes in a
// later round. Each round marks another node deleted, so the loop ends.
void delete_unreferenced(CallGraph* g, CandidateList& list)
{
    for (;;) {
        CallGraphNode* n = g->first;
        while (n && ((n->flags & CGN_DELETED) || !Inline_CalleeUnreferenced(n)))
            n = n->next;
        if (!n)
            return;
        delete_node(n, list);
        while (n->first_in)
            remove_edge(n->first_in, list);
        if (opt_inline_print_message)
            std::printf("参照のない関数'%s()'を削除した\n", Inline_FuncName(n));
        if (FILE* f = message_dump())
            std::fprintf(f, "参照のない関数'%s()'を削除した\n", Inline_FuncName(n));
    }
}

/* Functions whose address is taken somewhere (an ID of a function that is not
 * the callee of a call, in a body or in an initial value of any unit) are
 * never deleted; a function whose address another unit takes through its
 * declaration keeps its body in the unit that defines it. */
void mark_address_taken(InlineUnitList& units, InlineUnit* target, FuncList& functions)
{
    auto mark = [](ILNode* x) {
        if (IL_Kind(x) != IL_ID)
            return;
        DictSymbol* s = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL);
        if (!s || Sym_Kind(s) != KIND_FUNCTION)
            return;
        // A function's ID is harmless only as operand 2 of a call. As an argument of a call it
        // does take the address, which is why the operand is compared and not just the parent's
        // kind.
        ILNode* parent = skip_link(IL_Parent(x));
        if (parent && IL_Kind(parent) == IL_CALL && IL_Op(parent, 2) == x)
            return;
        s->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    };
    // Bodies of all units are marked before any unit's symbols are searched, so the last loop
    // below already sees the marks left on the symbols that a unit merely declares.
    for (FuncListEntry* e = functions.first; e; e = e->next)
        each_statement(e->function, [&](ILNode* stmt) { walk(stmt, 4468, mark); });
    for (InlineUnit* u = units.first; u; u = u->next) {
        /* the target is current; the others' records are in their saved states */
        const bool current = u == target;
        if (!current && !u->state)
            continue;
        DictSymbol* const symbols = current ? Dict_FirstSymbol : u->state->first_symbol;
        /* every symbol of the unit: its statics of any level among them */
        for (DictSymbol* s = symbols; s; s = s->next_dict)
            if ((s->TypeInfo & TI_HAS_INIT_VALUE) && !(s->StorageFlags & SYM_HAS_BASE_SYMBOL) && s->Init_IL_Tree)
                walk(static_cast<ILNode*>(s->Init_IL_Tree), 4468, mark);
        for (Csym* c = current ? Dict_FirstCsym : u->state->first_csym; c; c = c->next_csym)
            if (Csym_Kind(c) == CSYM_AGGREGATE_LITERAL && c->Init_IL_Tree)
                walk(static_cast<ILNode*>(c->Init_IL_Tree), 4468, mark);
        /* A unit declares the functions it names by their symbols (those of
         * its declared function records among them): the function of that
         * name that another unit defines is marked. */
        for (DictSymbol* s = symbols; s; s = s->next_dict)
            if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) != CLASS_STATIC && Sym_Is(s, TI_ADDRESS_IS_TAKEN))
                if (FuncListEntry* e = lookup_function(functions.extern_names, s))
                    e->flags |= FLE_ADDRESS_IS_TAKEN;
    }
}

// A factor of 1.5 over 500 statements gives a budget of 250; a factor of 1 or less gives 0. Only
// functions in the graph are counted.
double initial_budget(const CallGraph& g)
{
    double total = 0;
    for (const CallGraphNode* n = g.first; n; n = n->next)
        total += n->statements;
    double factor = opt_inline_max_total_code_increase_factor - 1.0;
    if (factor <= 0)
        factor = 0;
    return factor * total;
}

// The two tests differ in how they see this edge. Inline_CalleeDeletedByEdge leaves it out, so a
// sole call costs 0; Inline_CalleeUnreferenced still counts it as a caller, so the callee is
// charged in full.
double cost(const CallGraphEdge* e)
{
    const bool deleted = opt_inline_correct_deletable_callee_budget ? Inline_CalleeDeletedByEdge(e)
                                                                    : Inline_CalleeUnreferenced(e->callee);
    return deleted ? 0.0 : e->callee->statements;
}

// With 5 left and a callee of 8, the overrun option accepts the edge and leaves -3, after which
// nothing unforced fits. Without it the edge is refused, while an edge of cost 0 fits even a
// budget of 0.
bool fits_budget(double budget, const CallGraphEdge* e)
{
    return opt_inline_allow_overrun_inlining ? budget > 0 : cost(e) <= budget;
}

// The first forced edge wins whatever its profit. Otherwise the highest profit above 0 is taken,
// and null ends the inlining.
CallGraphEdge* select_edge(const CandidateList& list)
{
    CallGraphEdge* best = nullptr;
    for (CallGraphEdge* e = list.first; e; e = e->next_candidate) {
        if (e->flags & CGE_FORCED)
            return e;
        if (e->profit > 0.0 && (!best || e->profit > best->profit))
            best = e;
    }
    return best;
}

void banner(FILE* f, const char* title)
{
    std::fputs("*******************************************\n", f);
    std::fputs(title, f);
    std::fputs("*******************************************\n", f);
}

void dump_func_list(FILE* f, const FuncList& functions)
{
    banner(f, "***********    Function List    ***********\n");
    for (const FuncListEntry* e = functions.first; e; e = e->next) {
        std::fprintf(f, "%s: in %s", symbol_name(e->function->Symbol).c_str(), e->unit->cif_name);
        if (e->count != -1.0f)
            std::fprintf(f, "   count: %g\n", (double)e->count);
        if (e->flags & FLE_ADDRESS_IS_TAKEN)
            std::fputs(", AddressIsTaken", f);
        std::fputs("\n", f);
    }
    std::fputs("\n", f);
    std::fflush(f);
}

/* Names of an edge list, five to a line. */
template <class Next, class Name> void name_row(FILE* f, const CallGraphEdge* e, Next next, Name name)
{
    for (int k = 1; e; e = next(e), ++k) {
        // The break comes before names 5, 10, 15 and so on, so the first line holds four names and
        // later ones five.
        if (k > 1 && k % 5 == 0)
            std::fputs("\n\t", f);
        std::fprintf(f, "%s, ", name(e));
    }
    std::fputs("\n", f);
}

void dump_call_graph(FILE* f, const CallGraph& g)
{
    banner(f, "***********      Call Graph     ***********\n");
    for (const CallGraphNode* n = g.first; n; n = n->next) {
        std::fprintf(f, "%s:\n", Inline_FuncName(n));
        std::fputs("   IN:\t", f);
        name_row(
            f, n->first_in, [](const CallGraphEdge* e) { return e->next_in; },
            [](const CallGraphEdge* e) { return Inline_FuncName(e->caller); });
        std::fputs("   OUT:\t", f);
        name_row(
            f, n->first_out, [](const CallGraphEdge* e) { return e->next_out; },
            [](const CallGraphEdge* e) { return Inline_FuncName(e->callee); });
        if (n->flags & CGN_HAS_UNKNOWN_CALLEE)
            std::fputs("   [HasUnknownCallee]\n", f);
        if (n->flags & CGN_HAS_LIB_CALL)
            std::fputs("   [HasLibCall]\n", f);
        if (n->flags & CGN_HAS_REF_TO_STATIC_VARIABLE)
            std::fputs("   [HasRefToStaticVariable]\n", f);
        if (n->count != -1.0f)
            std::fprintf(f, "   count: %g\n", (double)n->count);
        std::fprintf(f, "   num of stmts: %d\n", n->statements);
        std::fputs("\n", f);
    }
    std::fflush(f);
}

void dump_edge_list(FILE* f, const CandidateList& list)
{
    std::fputs("Edge List:\n", f);
    for (const CallGraphEdge* e = list.first; e; e = e->next_candidate)
        std::fprintf(f, "%s -> %s:\t%s trip_count = %g\n", Inline_FuncName(e->caller), Inline_FuncName(e->callee),
                     (e->flags & CGE_FORCED) ? " (ForceInline)" : "", (double)e->count);
    std::fflush(f);
}

/* The function list and the call graph of the units, with the marks the
 * decisions need; the name tables live only while the graph is built. */
void build_graph(InlineUnitList& units, InlineUnit* target, FuncList& functions, CallGraph& graph)
{
    MemSection* names_section = nullptr;
    CreateMemSection(&names_section, "&funcNameHash_MemSection");
    Inline_Functions = &functions;
    functions.extern_names = HashCreate(units.count > 0 ? units.count : 1, names_section);
    /* the target's functions first: the graph is seeded in list order */
    for (InlineUnit* u = units.first; u; u = u->next) {
        HashTable* names = HashCreate(256, names_section);
        u->function_names = names;
        // The target is the current unit, so its root is read from the global; the other units
        // keep theirs in their own record.
        FunctionRecord* root = u == target ? unit_root : u->root;
        for (FunctionRecord* f = root ? root->NextDecl : nullptr; f; f = f->NextDecl) {
            // Functions without blocks are only declarations. Leaving them out makes calls of them
            // unknown callees.
            if (!f->Symbol || !f->FirstBBlock)
                continue;
            // Entries are taken from Inline_MemSection, not from the names section, because they
            // are needed long after the tables are gone.
            auto* e = alloc<FuncListEntry>();
            e->function = f;
            e->unit = u;
            // The count stays -1, meaning unknown, unless a function prologue block supplies one.
            // Later tests compare with this value exactly.
            e->count = -1.0f;
            for (BBlock* b : IL_SequenceBlocks(f))
                if (b->Kind == BB_FUNC_PRO) {
                    e->count = b->TripCount;
                    break;
                }
            // The unit's own table holds static functions as well, so statics of the same name in
            // two units stay apart. Only the others enter the shared table.
            HashInsertCustom(names, (HashWord)f->Symbol, (HashWord)e, name_hash, name_equal);
            if (!Inline_IsStaticFunc(f))
                HashInsertCustom(functions.extern_names, (HashWord)f->Symbol, (HashWord)e, name_hash, name_equal);
            e->prev = functions.last;
            if (functions.last)
                functions.last->next = e;
            else
                functions.first = e;
            functions.last = e;
            ++functions.count;
            if (f->FuncNo > u->highest_function_number)
                u->highest_function_number = f->FuncNo;
        }
    }
    if (opt_inline_verbose) {
        std::fputs("making call-graph\n", stdout);
        std::fflush(stdout);
    }
    graph.extern_names = functions.extern_names;
    /* the functions of the other units seed the graph only where their
     * units are written back or compiled: else only their functions that the
     * target's reach take part */
    const bool every_unit_seeds = opt_inline_object_gen_mode == 2 || opt_inline_cif_gen_mode == 2;
    // An unknown count always passes the threshold. A function below it can still enter the graph,
    // but only through a call from one that is visited.
    for (FuncListEntry* e = functions.first; e; e = e->next)
        if ((every_unit_seeds || e->unit == target) &&
            (e->count == -1.0f || e->count >= opt_inline_min_exec_count_of_seed_func))
            visit(&graph, e);
    // The marking looks functions up by name, so it must come before the names section is deleted.
    if (opt_inline_delete_non_referenced_extern_function || opt_inline_delete_non_referenced_static_function)
        mark_address_taken(units, target, functions);
    if (opt_inline_inline_cross_module_call && opt_inline_not_inline_func_with_static_variables)
        for (CallGraphNode* n = graph.first; n; n = n->next)
            if (refers_to_static(n->entry->function))
                n->flags |= CGN_HAS_REF_TO_STATIC_VARIABLE;
    if (opt_inline_dump_func_list)
        dump_func_list(Inline_DumpFile(1), functions);
    if (opt_inline_dump_call_graph)
        dump_call_graph(Inline_DumpFile(1), graph);
    DeleteMemSection(names_section);
    // The tables lived in the deleted section, so the pointers to them are cleared;
    // lookup_function answers null for a null table.
    for (InlineUnit* u = units.first; u; u = u->next)
        u->function_names = nullptr;
    functions.extern_names = graph.extern_names = nullptr;

}

} // namespace

const char* Inline_ReasonText(int reason)
{
    // The bound 13 is the last index of the reasons table.
    if (reason < 0 || reason > 13)
        graph_error(3450, "理由がおかしい");
    return reasons[reason];
}

// The text lives in one of four static buffers used in turn, so several names can appear in one
// print call, but a fifth call overwrites the first. A caller that keeps a name has to copy it, as
// Inline_IsInlinable does.
const char* Inline_FuncName(const CallGraphNode* node)
{
    const DictSymbol* s = node->entry->function->Symbol;
    static std::string names[4];
    static int next = 0;
    std::string& n = names[next++ & 3];
    n = symbol_name(s);
    return n.c_str();
}

bool Inline_IsStaticFunc(const FunctionRecord* f) { return f->Symbol && Sym_Class(f->Symbol) == CLASS_STATIC; }

bool Inline_IsDeletableFunc(const FuncListEntry* e)
{
    const FunctionRecord* f = e->function;
    const bool is_static = Inline_IsStaticFunc(f);
    // Static and other functions are released for deletion by separate options; with both off
    // nothing is deletable.
    if (!((opt_inline_delete_non_referenced_static_function && is_static) ||
          (opt_inline_delete_non_referenced_extern_function && !is_static)))
        return false;
    /* the functions that the start-up code or the processor calls (main, the
     * #pragma entry function, an interrupt handler) have callers outside the
     * units, whatever the units hold */
    if ((f->ItemFlags & FR_ITEM_IS_MAIN) || (f->RegAttrFlags & (FRA_ENT | FRA_INTERRUPT)))
        return false;
    // The mark on the symbol covers uses through that symbol in the function's own unit, and the
    // one on the entry covers uses through another unit's declaration. Either keeps the function.
    return !(e->flags & FLE_ADDRESS_IS_TAKEN) && !(f->Symbol && Sym_Is(f->Symbol, TI_ADDRESS_IS_TAKEN));
}

// Any other call prevents the deletion, including one the callee makes to itself: expanding a
// recursive callee copies that call into the caller, which then still needs the function.
bool Inline_CalleeDeletedByEdge(const CallGraphEdge* e)
{
    if (!Inline_IsDeletableFunc(e->callee->entry))
        return false;
    for (const CallGraphEdge* x = e->callee->first_in; x; x = x->next_in)
        if (x != e)
            return false;
    return true;
}

// Calls from the function to itself do not keep it. Two functions that call each other do keep one
// another, even when nothing else calls them.
bool Inline_CalleeUnreferenced(const CallGraphNode* n)
{
    if (!Inline_IsDeletableFunc(n->entry))
        return false;
    for (const CallGraphEdge* x = n->first_in; x; x = x->next_in)
        if (x->caller != n)
            return false;
    return true;
}

bool Inline_WithinLimits(CallGraphEdge* e, int* reason)
{
    const CallGraphNode* p = e->caller;
    const CallGraphNode* c = e->callee;
    if (e->flags & CGE_FORCED) {
        if (opt_inline_inline_all_functions_with_pragma_inline && opt_inline_pragma_inline_limit >= 0 &&
            p->pragma_limit < c->statements + p->statements) {
            // The test has a side effect: an edge over the ceiling loses its forced mark as well.
            e->flags &= ~CGE_FORCED;
            *reason = 6;
            return false;
        }
        return true;
    }
    if (opt_inline_max_caller_size >= 0 && p->statements > opt_inline_max_caller_size) {
        *reason = 3;
        return false;
    }
    if (opt_inline_max_callee_size >= 0 && c->statements > opt_inline_max_callee_size) {
        *reason = 4;
        return false;
    }
    const int32_t refs = p->reference_points + c->reference_points;
    if (opt_inline_max_refs_in_func_after_inlining >= 0 && refs > opt_inline_max_refs_in_func_after_inlining) {
        *reason = 5;
        return false;
    }
    // A scope holds opt_cflow_maxrefs references. With 100, a caller of 90 has 90 / 100 + 1 = 1
    // scope; a callee of 20 makes 110 references and 2 scopes, so the call is refused.
    if (opt_inline_num_of_scopes_must_not_increase) {
        auto scopes = [](int32_t n) { return opt_cflow_maxrefs > 0 ? n / opt_cflow_maxrefs + 1 : 1; };
        if (scopes(refs) > scopes(p->reference_points)) {
            *reason = 5;
            return false;
        }
    }
    if (e->count != -1.0f && e->count < opt_inline_min_exec_count_of_callsite_for_inlining) {
        *reason = 12;
        return false;
    }
    if (p->count != -1.0f && p->count < opt_inline_min_exec_count_of_caller_for_inlining) {
        *reason = 13;
        return false;
    }
    return true;
}

// The tests run in a fixed order and the first that fails sets the reason; on success the reason
// is left untouched, so callers may read it only after false. Broken trees are fatal here and are
// not treated as refusals.
bool Inline_IsInlinable(CallGraphEdge* e, int* reason)
{
    CallGraphNode* p = e->caller;
    CallGraphNode* c = e->callee;
    FunctionRecord* cf = c->entry->function;
    if (p == c) {
        *reason = 0;
        return false;
    }
    if (!is_pragma_inline(cf)) {
        const std::string caller_name = Inline_FuncName(p), callee_name = Inline_FuncName(c);
        if (user_refuses_callee(cf) || !KX_Option_Is_Inline()) {
            *reason = 2;
            return false;
        }
        // Being named for inlining outweighs the noinline list. As soon as either inlining list is
        // given, it becomes exclusive: with only f listed, a call of g is refused.
        if (!on_list(opt_inline_inline_func, callee_name) && !on_edge_list(caller_name, callee_name)) {
            if (on_list(opt_inline_noinline_func, callee_name) || opt_inline_inline_func || opt_inline_inline_edge) {
                *reason = 2;
                return false;
            }
        }
    }
    if (p->entry->unit != c->entry->unit) {
        if (!opt_inline_inline_cross_module_call) {
            *reason = 1;
            return false;
        }
        if (opt_inline_not_inline_file_with_static_variables && (c->entry->unit->flags & 2u)) {
            *reason = 10;
            return false;
        }
        if (opt_inline_not_inline_func_with_static_variables && (c->flags & CGN_HAS_REF_TO_STATIC_VARIABLE)) {
            *reason = 11;
            return false;
        }
        /* a callee that refers to what the merge cannot carry over stays a call */
        if (!can_merge_across_units(e)) {
            *reason = 1;
            return false;
        }
    }
    if (!Inline_WithinLimits(e, reason))
        return false;
    /* A variadic callee reaches its unnamed arguments only from the address of a
     * named parameter in the frame of a real call; one whose body never takes a
     * parameter's address reads nothing but its named parameters, and the count
     * test below keeps every call with more arguments a call. */
    if ((cf->ItemFlags & ((1u << 19) | FR_ITEM_VARIADIC)) &&
        (!opt_inline_inline_func_with_variable_params || takes_parameter_address(cf))) {
        *reason = 9;
        return false;
    }
    if (!e->call || IL_Kind(e->call) != IL_CALL)
        graph_error(3135, "CALLでない");
    ILNode* args = IL_Op(e->call, 1);
    if (args && IL_Kind(args) != IL_ARG_LIST)
        graph_error(3147, "ARG_LISTでない");
    // A call without an argument list counts as 0 arguments and matches a callee without
    // parameters.
    const int32_t n = args ? IL_ListLength(args) : 0;
    if (n != cf->NumOfParams) {
        *reason = 8;
        return false;
    }
    int32_t i = 0;
    // Arguments and parameters are paired by position, as splice_copy will pair them when it
    // assigns each value to its copied parameter.
    for (ILNode* a = args ? IL_ListFirst(args) : nullptr; a; a = IL_NextElement(a), ++i) {
        const DictSymbol* param = Inline_ParamAt(cf, i);
        if (!param)
            graph_error(3151, "paramの数が少ない");
        const ILNode* value = IL_Op(a, 1);
        if (!value || !compatible(IL_GetNodeType(value), Dict_GetSymbolType(&param->Attribute))) {
            *reason = 7;
            return false;
        }
    }
    if (!cf->ReturnSymbol)
        graph_error(3165, "return symbolがNULL");
    const TypePair rt = Dict_GetSymbolType(&cf->ReturnSymbol->Attribute);
    const TypePair ct = IL_GetNodeType(e->call);
    // A call of void type uses no value, so the callee's return type does not matter then.
    const bool void_call = Attr_KindOfTypeCode(ct.TypeCode) == ATTR_KIND_VOID;
    if (!void_call && !compatible(ct, rt)) {
        *reason = 7;
        return false;
    }
    return true;
}

// A known count is used directly as the base. Otherwise small functions score higher: a callee of
// 5 and a caller of 20 statements give 100 * (1/5 + 1/20) = 25, or 20 with the callee-only option.
// The bonuses are added to either base, so they weigh little beside large counts.
double Inline_Profit(const CallGraphEdge* e)
{
    const CallGraphNode* p = e->caller;
    const CallGraphNode* c = e->callee;
    double base;
    // Sizes below 1 count as 1, which keeps an empty function from dividing by zero.
    auto at_least_one = [](int32_t n) { return n > 1 ? (double)n : 1.0; };
    if (e->count != -1.0f) {
        base = e->count;
    } else if (opt_inline_profit_use_only_callee_size) {
        base = 100.0 / at_least_one(c->statements);
        if (c->statements == 0)
            base += opt_inline_extra_profit_for_empty_callee;
    } else {
        base = 100.0 * (1.0 / at_least_one(c->statements) + 1.0 / at_least_one(p->statements));
    }
    // A callee with no calls to known or unknown functions brings no new edges into the caller and
    // gets a small bonus.
    if (!c->first_out && !(c->flags & CGN_HAS_UNKNOWN_CALLEE))
        base += 1.0;
    if (Inline_CalleeDeletedByEdge(e))
        base += opt_inline_extra_profit_for_deletable_callee;
    if (opt_inline_give_priority_to_pragma_inline && is_pragma_inline(c->entry->function))
        base += 2.0;
    return base;
}

void Inline_DeleteFunction(FuncListEntry* entry)
{
    /* the function's own unit is changed, current or not */
    InlineUnit* const previous = Inline_EnterUnit(entry->unit);
    delete_from_current_unit(entry->function);
    Inline_LeaveUnit(entry->unit, previous);
}

namespace {

void delete_from_current_unit(FunctionRecord* f)
{
    FunctionRecord* root = unit_root;
    if (f == root)
        graph_error(2215, "Func0_Dictを除去？");
    auto unlink = [&](FunctionRecord* FunctionRecord::*link, int missing_line) {
        for (FunctionRecord* r = root; r; r = r->*link)
            if (r->*link == f) {
                r->*link = f->*link;
                return;
            }
        if (missing_line)
            graph_error(missing_line, "除去する関数がない");
    };
    unlink(&FunctionRecord::NextDecl, 2223);
    unlink(&FunctionRecord::NextCompile, 0);
    unlink(&FunctionRecord::NextInList, 0);
    // This needs the function's number, item words and place in the record list, so it runs while
    // they are still intact.
    Inline_RenumberAfterDeletion(f);
    // Without blocks the function looks like a mere declaration. Its body must have been copied
    // before this point.
    f->FirstBBlock = f->LastBBlock = nullptr;
}

} // namespace

// Works on the globals of the current unit, so the function's own unit must be current. The record
// list, the links by place, the numbers, the symbol owners and the section tables all depend on
// the function's position and have to change together.
void Inline_RenumberAfterDeletion(FunctionRecord* f)
{
    FunctionRecord* root = unit_root;
    /* the unit's list of function records, numbered from its first record */
    FunctionRecord* before = nullptr;
    FunctionRecord* r = Dict_FirstFunction;
    while (r && r != f) {
        before = r;
        r = r->next_dict;
    }
    if (!r)
        graph_error(2259, "除去する関数がない");
    if (!before)
        graph_error(2251, "Func0_Dictを除去？");
    before->next_dict = f->next_dict;
    if (Dict_LastFunction == f)
        Dict_LastFunction = before;
    f->next_dict = nullptr;

    /* The second chain is a unit-file reference (item word 36) to a record
     * by its place in the unit's list: the records behind the deleted one move
     * up a place, and a link to the deleted one takes the deleted one's link. */
    FunctionRecord* unit_first = MilGen_UnitFirstFunction ? MilGen_UnitFirstFunction : Dict_FirstFunction;
    // The deleted record is already unlinked, so the count stops at its successor and equals its
    // former place, counted from 0. For A B C D without C the count is 2.
    uint32_t place = 0;
    for (FunctionRecord* x = unit_first; x && x != before->next_dict; x = x->next_dict)
        ++place;
    auto moved_up = [&](uint32_t word) {
        if (CifRef_Kind(word) != CIF_FUNCTION || CifRef_Ordinal(word) < place)
            return word;
        return CifRef_Make(CIF_FUNCTION, CifRef_Ordinal(word) - 1);
    };
    // The inherited link still uses old places, so it goes through moved_up as well. If A pointed
    // to C (place 2) and C to D (place 3), A first takes 3 and then becomes 2, the new place of D.
    const uint32_t deleted_link = f->ItemWords[CIF_FUNCTION_RELATED_WORD];
    for (FunctionRecord* x = unit_first; x; x = x->next_dict) {
        uint32_t& word = x->ItemWords[CIF_FUNCTION_RELATED_WORD];
        if (CifRef_Kind(word) == CIF_FUNCTION && CifRef_Ordinal(word) == place)
            word = deleted_link;
        word = moved_up(word);
    }

    /* numbers close up behind the deleted function */
    const int32_t n = f->FuncNo;
    const int32_t first = Dict_FirstFunction->dict_no;
    int32_t i = first, left = 0;
    for (FunctionRecord* x = Dict_FirstFunction; x; x = x->next_dict, ++i, ++left) {
        // Records before the gap already have the expected number and those behind it are one too
        // high; any other number means the list was out of order before the deletion.
        if (x->dict_no != i && x->dict_no != i + 1)
            graph_error(2272, "dict_noがおかしい");
        x->dict_no = i;
        if (x->FuncNo > n)
            --x->FuncNo;
    }
    // Before the deletion the counter must equal the last number given. With numbers from 1 and 3
    // records left it has to be 4, and it becomes 3.
    if (Dict_FunctionCounter != first - 1 + left + 1)
        graph_error(2283, "CurrentFuncDictNoがおかしい");
    Dict_FunctionCounter = first - 1 + left;

    /* Symbols owned by a later function follow it, the deleted one's go to
     * the unit.  A function's own symbol holds its number less one. */
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) {
        // For n = 4, a variable owned by function 5 moves to 4 and one owned by 4 goes to 0. The
        // function symbols are one lower: 4 becomes 3, and the deleted function's own 3 becomes 0.
        int32_t owner = n;
        if (Sym_Kind(s) == KIND_FUNCTION) {
            if (s->Func == f)
                s->Func = root;
            owner = n - 1;
        }
        if (s->FuncNo > owner)
            --s->FuncNo;
        else if (s->FuncNo == owner)
            s->FuncNo = 0;
    }

    /* the section tables drop the slot of the deleted function */
    if (n > 0 && n < MaxFncdfNo && IL_TreeMemTbl && BBlockMemTbl) {
        // Sections are found by function number, so the slots have to move with the numbers. With
        // n = 2 and 5 slots, slots 3 and 4 move to 2 and 3 and slot 4 is cleared.
        --MaxFncdfNo;
        for (int32_t slot = n; slot < MaxFncdfNo; ++slot) {
            IL_TreeMemTbl[slot] = IL_TreeMemTbl[slot + 1];
            BBlockMemTbl[slot] = BBlockMemTbl[slot + 1];
        }
        IL_TreeMemTbl[MaxFncdfNo] = nullptr;
        BBlockMemTbl[MaxFncdfNo] = nullptr;
    }
}

// Scales the callee to the executions that remain. With a count of 100 and an edge of 40, 60
// remain, so a block of 50 becomes 30 and an out edge of 200 becomes 120. If either count is
// unknown, nothing changes.
void Inline_ReduceCalleeCounts(CallGraphEdge* e)
{
    CallGraphNode* c = e->callee;
    const float count = c->count, ec = e->count;
    if (count == -1.0f || ec == -1.0f)
        return;
    float reduced = count - ec;
    // The small floor keeps the count above 0, also where the edge count exceeds the callee's, so
    // that the next reduction can still divide by it.
    if (reduced < 0.0001f)
        reduced = 0.0001f;
    c->count = reduced;
    /* a callee count of 0 gives no ratio: its blocks keep their counts */
    if (count > 0.0f) {
        for (BBlock* b : IL_SequenceBlocks(c->entry->function))
            if (b->TripCount != -1.0f)
                b->TripCount = b->TripCount / count * reduced;
        for (CallGraphEdge* x = c->first_out; x; x = x->next_out)
            if (x->count != -1.0f)
                x->count = x->count / count * reduced;
    }
    c->entry->unit->flags |= 1u;
}

void Inline_InlineCalls(InlineUnitList& units, InlineUnit* target)
{
    /* an entry is held in a buffer of 1088 bytes: a longer one is refused
     * rather than cut to a name that might match another function */
    int entry_number = 1;
    for (char** p = opt_inline_inline_edge; p && *p; ++p, ++entry_number)
        if (std::strlen(*p) > 1087)
            LogicalErrorf("MilInline/inline_main", __LINE__, 1,
                          "entry %d of inline,inline_edge is longer than 1087 characters", entry_number);
    // The function list and the graph are local to this call, while Inline_Functions points to the
    // list in the meantime.
    FuncList functions{};
    CallGraph graph{};
    build_graph(units, target, functions, graph);
    CandidateList list{};
    FILE* edges = message_dump();
    if (edges)
        banner(edges, "***********        Edges        ***********\n");
    for (CallGraphNode* n = graph.first; n; n = n->next)
        for (CallGraphEdge* e = n->first_out; e; e = e->next_out) {
            int reason = 0;
            const bool inlinable = Inline_IsInlinable(e, &reason);
            if (inlinable)
                e->flags |= CGE_INLINABLE;
            e->profit = Inline_Profit(e);
            if (inlinable)
                push_candidate(list, e);
            if (edges) {
                std::fprintf(edges, "%s -> %s:\t", Inline_FuncName(e->caller), Inline_FuncName(e->callee));
                if (inlinable)
                    std::fprintf(edges, "Inlinable (profit = %g), ", e->profit);
                else
                    std::fprintf(edges, "Uninlinable (%s), ", Inline_ReasonText(reason));
                std::fprintf(edges, " trip_count = %g\n", (double)e->count);
            }
        }
    if (edges) {
        std::fputs("\n", edges);
        std::fflush(edges);
    }
    // Dead functions go before the budget is computed and before any edge is chosen, which also
    // takes their calls off the candidate list.
    if (opt_inline_delete_non_referenced_function_always)
        delete_unreferenced(&graph, list);
    if (opt_inline_inline_all_functions_with_pragma_inline && opt_inline_expand_force_inline_edge_from_leaf_side)
        mark_forced_from_leaves(list);

    double budget = initial_budget(graph);
    int32_t count = 0;
    for (CallGraphEdge* e = select_edge(list); e; e = select_edge(list)) {
        // The loop ends at the first unforced choice that does not fit; cheaper candidates of
        // lower profit are not tried. Forced edges skip this test, but their cost is still taken
        // from the budget.
        if (!(e->flags & CGE_FORCED) && !fits_budget(budget, e))
            break;
        if (opt_inline_max_inline_count >= 0 && count >= opt_inline_max_inline_count)
            break;
        if (count == opt_inline_inline_stop_count)
            std::fputs("stopped\n", stdout);
        if (opt_inline_temp_num_limit >= 0 && IL_TempCounter > opt_inline_temp_num_limit) {
            if (opt_inline_print_message)
                std::fputs("temp使用量が制限を超えたので展開打ち切り\n", stdout);
            break;
        }
        char line[2 * INLINE_NAME_BYTES + 512];
        std::snprintf(line, sizeof line, "%sinlining %s::%s() -> %s::%s()\n", (e->flags & CGE_FORCED) ? "force " : "",
                      e->caller->entry->unit->source_name, Inline_FuncName(e->caller), e->callee->entry->unit->source_name,
                      Inline_FuncName(e->callee));
        if (FILE* f = message_dump()) {
            std::fprintf(f, "current budget = %g\n>>>>> %s", budget, line);
            std::fflush(f);
        }
        if (opt_inline_print_message) {
            std::fputs(line, stdout);
            std::fflush(stdout);
        }
        if (opt_back_logical_message)
            LogicalMsg_FormatLine("インライン展開を実施", nullptr, nullptr, nullptr, nullptr, "inline", 1);
        // The cost depends on the callee's list of callers, so it is read before update_graph
        // takes the edge off that list.
        const double c = cost(e);
        HashTable* call_sites = Inline_ExpandEdge(e, count);
        budget -= c;
        update_graph(e, call_sites, list);
        if (call_sites)
            HashDestroy(call_sites);
        ++count;
        // The limit is in units of 1048576 bytes, and the product is formed in 64 bits so that it
        // cannot overflow. The test follows an expansion, so the last one stays in place and its
        // graph update is complete.
        if (opt_inline_memory_size_limit > 0 &&
            (int64_t)TotalMemSectionSize() > (int64_t)opt_inline_memory_size_limit * 1048576) {
            if (opt_inline_print_message)
                std::fputs("メモリ使用量が制限を超えたので展開打ち切り\n", stdout);
            break;
        }
        if (FILE* f = message_dump())
            dump_edge_list(f, list);
    }
    if (FILE* f = message_dump())
        if (list.first) {
            std::fprintf(f, "total inlining count = %d.\n", count);
            std::fputs("以下のエッジはbudget不足により展開せず\n", f);
            for (CallGraphEdge* e = list.first; e; e = e->next_candidate)
                std::fprintf(f, "%s -> %s\n", Inline_FuncName(e->caller), Inline_FuncName(e->callee));
        }
    if (opt_inline_print_message)
        std::printf("total inlining count = %d.\n", count);
    // The list it points to ends with this function, so the pointer must not outlive it.
    Inline_Functions = nullptr;
}

// Builds the same graph but judges no call. The candidate list stays empty and serves only as an
// argument: no edge has CGE_INLINABLE set, so remove_edge never has to unlink one from it.
void Inline_DeleteUnreferencedOnly(InlineUnitList& units, InlineUnit* target)
{
    FuncList functions{};
    CallGraph graph{};
    build_graph(units, target, functions, graph);
    CandidateList list{};
    delete_unreferenced(&graph, list);
    Inline_Functions = nullptr;
}
