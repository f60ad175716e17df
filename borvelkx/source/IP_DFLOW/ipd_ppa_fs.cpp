/*
 * The flow-sensitive per-procedure analysis.  The control-flow summary
 * keeps visible the nodes the propagation needs (entry, exit, calls,
 * branches and joins, loops with calls) and folds every other stretch into
 * the edge that bypasses it or into a loop node.  Each node first gets the
 * sets of its own statements; folded stretches and unmarked loops are then
 * reduced, innermost first, to the sets of the edge or loop node that
 * stands for them; what is left over marked nodes is stored.
 */
#include "IP_DFLOW/ipd_ppa_fs.h"

#include <cstdio>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_cfs_mgr.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_main.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_ppa.h"
#include "IP_DFLOW/ipd_ref_analysis.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

namespace {

// Reduces the open control-flow summary of the current function to read and write sets and, at the
// higher option level, known values, then copies the marked part into the tables kept with the
// function's data-flow record. IPD_PPA_FS drives it in a fixed order: create the graph, Init,
// Local_Sets, Summarize, Store, close, Reset. These steps share one static state, whose work
// tables are indexed by the graph's serial numbers. The sets are lists of interprocedural record
// addresses: VMod holds what may be modified, VKill what is certainly overwritten, VEUse what may
// be read before such an overwrite. Work data lives in one memory section until Reset, while a
// second one serves a single region at a time.
constexpr const char* kFS = "IP_DFLOW/ipd_ppa_fs";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kFS, line, 1, text, nullptr); }

// The record's address serves as the list key, and use_scan casts keys back to records. Records
// must therefore stay where they are as long as a list names them.
uintptr_t addr(const IP_Object* o) { return reinterpret_cast<uintptr_t>(o); }

// The work section holds the per-procedure tables until IPD_PPA_FS_Reset. The temporary one must
// be empty when a region is started and is flushed once the region's results are copied out.
MemSection* cfs_work_mem;
MemSection* cfs_tmp_mem;

// Created at first use and kept for the following procedures: Reset flushes the section but leaves
// the pointer valid.
MemSection* work_mem()
{
    if (!cfs_work_mem) CreateMemSection(&cfs_work_mem, "&cfs_Work_Mem");
    return cfs_work_mem;
}

MemSection* tmp_mem()
{
    if (!cfs_tmp_mem) CreateMemSection(&cfs_tmp_mem, "&cfs_Tmp_Mem");
    return cfs_tmp_mem;
}

// Below level 2 no values are computed, so the ValueGen lists stay null and only the three
// reference sets are made.
bool full_values() { return opt_ip_dflow_value_analysis >= 2; }

/* the procedure being analysed */
struct FsState {
    CG_Node* node = nullptr;
    IPD_LS* ls = nullptr;
    IPD_CFS* cfs = nullptr;
    // The section of the stored result. It belongs to the function's data-flow record, so Reset
    // forgets the pointer but does not flush it.
    MemSection* cfs_mem = nullptr;
    CFSInfo* graph = nullptr;
    int32_t nodes = -1, marked_nodes = -1, edges = -1, marked_edges = -1, loops = -1, marked_loops = -1;
    IPD_FS_Work work{};
    // The node whose statements are being scanned. It is set only inside scan_node; recording a
    // reference at any other time ends in check_current's error.
    IPD_CFS_Node* current = nullptr;
    const ILNode* return_stmt = nullptr;
    FILE* work_dump = nullptr;
    /* statements whose uses were all scanned at their first call */
    std::unordered_set<const ILNode*> scanned;
    /* while such a statement is scanned: its calls have nodes of their own */
    bool calls_have_nodes = false;
};

FsState state;

// Serial numbers run from 1, so the tables are allocated one entry longer and entry 0 is unused. A
// number outside the table stops the run here instead of reading beyond it.
IPD_CFS_Node* work_node(const IPD_FS_Work* w, const CFS_NODE* n)
{
    if (!n || n->serial_no < 1 || n->serial_no > w->NumOfNodes) fail(__LINE__, "CFSノードの番号がおかしい");
    return &w->Nodes[n->serial_no];
}

IPD_CFS_Edge* work_edge(const IPD_FS_Work* w, const CFS_NODELIST* e)
{
    if (!e || e->serial_no < 1 || e->serial_no > w->NumOfEdges) fail(__LINE__, "CFSエッジの番号がおかしい");
    return &w->Edges[e->serial_no];
}

IPD_CFS_Loop* work_loop(const IPD_FS_Work* w, const CFS_LOOPINFO* l)
{
    if (!l || l->serial_no < 1 || l->serial_no > w->NumOfLoops) fail(__LINE__, "CFSループの番号がおかしい");
    return &w->Loops[l->serial_no];
}

/* a ∪= b in place */
void add(IPD_List* a, const IPD_List* b)
{
    for (const IPD_ListCell* c = b ? b->first : nullptr; c; c = c->next) IPD_List_Insert_Sorted(a, c->key);
}

// A union with a null list, used as a plain copy into section s.
IPD_List* copy(const IPD_List* l, MemSection* s) { return IPD_List_Union_Copy(l, nullptr, s); }

bool empty(const IPD_List* l) { return !l || l->count == 0; }

/* ---- local sets ---- */

/* The interprocedural record a reference counts for: its Object's own, or,
 * for a part of a structure without a record, the innermost enclosing
 * structure that has one (a reference to a part is then no certain
 * overwrite of the whole).  None for a variable no other procedure sees. */
IP_Object* record_for(const Object* o, bool* whole)
{
    *whole = true;
    for (; o; o = o->Parent, *whole = false) {
        // An Object that is no candidate, or has no record yet, does not end the search; it goes
        // on to the parent. For a member s.a without a record inside a recorded s, the result is
        // the record of s with whole false.
        if (!IPD_Is_IP_Object_Candidate(o)) continue;
        if (auto* ip = static_cast<IP_Object*>(o->IP_Object)) return ip;
    }
    return nullptr;
}

void check_current()
{
    if (!state.current) fail(__LINE__, "処理中CFSノードがNULL");
}

// Unlinks the values tied to the record. Walking by the address of the link lets the first entry
// be removed like the others; the entries themselves are left to the section they came from.
void forget_values_of(IPD_CFS_Node* t, const IP_Object* ip)
{
    if (!full_values()) return;
    IPD_Value** p = &t->ValueGen;
    while (*p) {
        if (IPD_Value_Covers_Object(*p, ip))
            *p = (*p)->Next;
        else
            p = &(*p)->Next;
    }
}

void modified(IPD_CFS_Node* t, IP_Object* ip, bool kill)
{
    // A killed variable is entered in VMod as well, so VKill stays a subset of VMod while
    // statements are scanned. IPD_PPA_FS_Region_Ref_Sets draws its path-walk candidates from VMod
    // and relies on finding kills there.
    IPD_List_Insert_Sorted(t->VMod, addr(ip));
    if (kill) IPD_List_Insert_Sorted(t->VKill, addr(ip));
    /* whatever was known of the variable no longer holds, whether or not it
     * was certainly overwritten */
    forget_values_of(t, ip);
}

void used(IPD_CFS_Node* t, IP_Object* ip)
{
    // A read after a certain overwrite in the same node sees the node's own value and is not
    // exposed. This makes the order of calls matter: the reads of a statement must be recorded
    // before its definition.
    if (!IPD_List_Member(t->VKill, addr(ip))) IPD_List_Insert_Sorted(t->VEUse, addr(ip));
}

/* The variables a reference may also reach (through a pointer, or the
 * structure a member belongs to), as the data flow chained them. */
void alias_refs(IPD_CFS_Node* t, const RefPoint* r)
{
    for (const ILNode* a = r->AliasChain; a; a = RP(a) ? RP(a)->AliasChain : nullptr) {
        const RefPoint* ar = RP(a);
        if (!ar || !ar->Object) continue;
        bool whole;
        IP_Object* ip = record_for(ar->Object, &whole);
        if (!ip) continue;
        // An alias is only a possible target, so it is entered as modified but never as killed,
        // whatever the reference itself does.
        if (RP_IsDef(ar)) modified(t, ip, false);
        if (RP_IsUse(ar)) used(t, ip);
    }
}

void define_ref(const ILNode* ref, bool assignment);

void use_scan(const ILNode* tree)
{
    if (!tree) return;
    const int32_t kind = IL_Kind(tree);
    if (kind == IL_OPT_ID || kind == IL_OPT_TEMP) {
        const RefPoint* r = RP(tree);
        if (!r || !r->Object) return;
        check_current();
        alias_refs(state.current, r);
        bool whole;
        IP_Object* ip = record_for(r->Object, &whole);
        if (!ip) return;
        // Scanning a whole assignment also meets its target here, and enters it as a possible
        // modification. The kill is added afterwards by define_by_assignment.
        if (RP_Kind(r) == REF_USE) used(state.current, ip);
        /* a definition inside an expression (not the statement's own
         * target) may still change the variable */
        else if (RP_IsDef(r))
            modified(state.current, ip, false);
        return;
    }
    if (kind == IL_ID) {
        /* a name the data flow does not follow: what it names may be read
         * and written here */
        const DictSymbol* s = IL_WordPtr<DictSymbol>(tree, IL_WORD_SYMBOL);
        if (!s || Sym_Kind(s) == KIND_FUNCTION) return;
        check_current();
        // The whole Object list is searched because more than one Object may carry the same
        // symbol.
        for (const Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Symbol == s)
                if (auto* ip = static_cast<IP_Object*>(o->IP_Object)) {
                    modified(state.current, ip, false);
                    // Inserted directly and not through used(), so an earlier overwrite in this
                    // node does not hide the read.
                    IPD_List_Insert_Sorted(state.current->VEUse, addr(ip));
                }
        return;
    }
    if ((kind == IL_CALL || kind == IL_LIB_CALL) && !state.calls_have_nodes) {
        /* A call the summary did not give a node of its own (the loop
         * node's copy of its header keeps the header's statements whole):
         * nothing is known of what it does, so it may modify and read
         * anything visible. */
        check_current();
        // Visible holds the records this procedure shares with others. Entering them with kill
        // false keeps them from being taken as overwritten, and modified() also drops the values
        // known of them.
        for (const IPD_ListCell* c = state.ls->Visible ? state.ls->Visible->first : nullptr; c; c = c->next) {
            auto* ip = reinterpret_cast<IP_Object*>(c->key);
            modified(state.current, ip, false);
            used(state.current, ip);
        }
    }
    if (kind == IL_CALL || kind == IL_LIB_CALL) {
        /* the arguments and the called expression are read here; the
         * dummy references of the third operand stand for what the callee
         * does, which its call node (or the case above) accounts for */
        use_scan(IL_Op(tree, 1));
        use_scan(IL_Op(tree, 2));
        return;
    }
    if (!IL_HasWalkableShape(tree)) fail(__LINE__, "中間語がおかしい");
    IL_ForEachChild(tree, [](ILNode* c) { use_scan(c); });
}

/* A definition of a reference node: a dummy reference of a call or side
 * effect, the target of an assignment, or a call's result. */
void define_ref(const ILNode* ref, bool assignment)
{
    const RefPoint* r = ref ? RP(ref) : nullptr;
    if (!r) fail(__LINE__, "参照テーブルがない");
    if (!assignment && RP_Kind(r) != REF_DEFINE) fail(__LINE__, "定義の参照テーブルでない");
    check_current();
    alias_refs(state.current, r);
    // A reference without an Object of its own still counts through its aliases, which were
    // recorded just before.
    if (!r->Object) return;
    bool whole;
    IP_Object* ip = record_for(r->Object, &whole);
    if (!ip) return;
    if (!RP_IsDef(r)) fail(__LINE__, "定義でない");
    // A kill needs both a reference that certainly hits its Object and a record for exactly that
    // Object. With s.a = 0, where only s has a record, s enters VMod but not VKill, since its
    // other members survive.
    modified(state.current, ip, whole && RP_Type(r) == TRUE_REF);
}

void define_by_assignment(const ILNode* stmt)
{
    const ILNode* left = IL_Op(stmt, 1);
    // For a substring target the reference is looked for in the substring's first operand.
    if (left && IL_Kind(left) == IL_SUBSTR) left = IL_Op(left, 1);
    const ILNode* ref = left ? Get_RefPoint_Node_Of_Exp(const_cast<ILNode*>(left)) : nullptr;
    /* A target the data flow keeps no reference for as a whole (a bit
     * field, a member reached through an expression): the scan of the
     * statement has counted every reference inside it as a possible
     * modification, and nothing is certainly overwritten. */
    if (!ref || !RP(ref)) return;
    // Must come before a value is added: it drops the values known of the target, so the new value
    // does not stand beside an outdated one.
    define_ref(ref, true);
    const RefPoint* r = RP(ref);
    bool whole;
    IP_Object* ip = r->Object ? record_for(r->Object, &whole) : nullptr;
    if (!ip || !full_values() || IL_Kind(stmt) != IL_ASSIGN) return;
    /* only a certain overwrite of the whole variable gives it a value */
    if (!whole || RP_Type(r) != TRUE_REF) return;
    IPD_Value* v = IPD_Value_Of_Definition(stmt, work_mem());
    if (!v) return;
    // Resolved against the values generated earlier in this same node, before the new one joins
    // the list.
    IPD_Resolve_Value(v, state.current->ValueGen);
    // A value written in terms of another variable refers to that variable as it was on entry to
    // the node. After a = g(); b = a + 1 the record a is in VMod, so unless the value was resolved
    // to something else, nothing is recorded for b. The same test rejects x = x + 1.
    if ((v->Exp.ExpKind == IPD_EXP_OBJECT || v->Exp.ExpKind == IPD_EXP_OBJECT_BINOP_CONST) &&
        IPD_List_Member(state.current->VMod, addr(v->Exp.RhsObject)))
        return;
    v->Next = state.current->ValueGen;
    state.current->ValueGen = v;
}

/* the statement a call belongs to */
const ILNode* statement_of(const ILNode* n)
{
    // Climbs the parents and returns the child directly below the statement head, which is the
    // statement's root. Null means no statement head was found, and scan_node then scans only the
    // listed item.
    const ILNode* child = n;
    for (const ILNode* p = IL_ParentThroughLinks(n); p; child = p, p = IL_ParentThroughLinks(p))
        if (IL_Kind(p) == IL_STMT_HEAD) return child;
    return nullptr;
}

void scan_statement(const ILNode* stmt)
{
    // An item that is itself a reference is handled by the kind of its reference point; the switch
    // on the tree kind below is for real statements.
    ILNode* ref = Get_RefPoint_Node_Of_Exp(const_cast<ILNode*>(stmt));
    if (ref && RP(ref)) {
        const RefPoint* r = RP(ref);
        switch (RP_Kind(r)) {
        case REF_DEFINE:
            define_ref(ref, false);
            return;
        case REF_USE:
            use_scan(ref);
            return;
        default:
            fail(__LINE__, "意味不明の参照点");
        }
    }
    switch (IL_Kind(stmt)) {
    case IL_ARG_LIST:
    case IL_PARAM_LIST:
        use_scan(stmt);
        return;
    case IL_ASSIGN:
    case IL_BIT_ASSIGN:
    case IL_STR_ASSIGN:
        // Reads go first. In x = x + 1 the read of x is entered in VEUse while x is not yet
        // killed; with the two calls swapped, used() would find x in VKill and lose the exposed
        // read.
        use_scan(stmt);
        define_by_assignment(stmt);
        return;
    case IL_ASSIGNED_GOTO:
    case IL_WHERE:
        Dflow_Dump_Tree(stderr, const_cast<ILNode*>(stmt), 0);
        fail(__LINE__, "未対応のノード");
    case IL_IF:
    case IL_SWITCH:
        use_scan(IL_Op(stmt, 1));
        return;
    case IL_INFO_LIST:
        return;
    case IL_RETURN:
        use_scan(IL_Op(stmt, 1));
        /* the middle level may keep a return per exit path; each reads its
         * value the same way, so a second one is no fault here */
        if (!state.return_stmt) state.return_stmt = stmt;
        return;
    default:
        use_scan(stmt);
        return;
    }
}

void scan_node(CFS_NODE* n)
{
    IPD_CFS_Node* t = work_node(&state.work, n);
    // The work table is indexed by serial number, so this confirms that Init filled the entry from
    // this very node.
    if (t->Node != n) fail(__LINE__, "CFSノードと拡張テーブルの対応が変");
    state.current = t;
    for (CFS_STMTLIST* s = n->part ? n->part->first_stmt : nullptr; s; s = s->next) {
        if (s->type == USE_POINT && s->call) {
            /* The summary keeps only a call's arguments before it; the rest
             * of the statement (x = f(a) + y reads y) is read there too. */
            const ILNode* whole = statement_of(s->call);
            // insert() reports true only the first time, so in f(a) + g(b) the statement is
            // scanned whole at the first call and not again at the second. The flag is on just for
            // that scan: its calls have nodes of their own and must not be treated as touching
            // everything visible.
            if (whole && state.scanned.insert(whole).second) {
                state.calls_have_nodes = true;
                use_scan(whole);
                state.calls_have_nodes = false;
            }
        }
        if (s->il) scan_statement(s->il);
    }
    state.current = nullptr;
}

void IPD_PPA_FS_Local_Sets()
{
    CFSTable* table = state.graph->table;
    for (int32_t i = 1; i <= state.nodes; ++i) {
        CFS_NODE* n = table->node_table[i];
        IPD_CFS_Node* t = work_node(&state.work, n);
        switch (n->type) {
        case CFS_CALL:
            // A call node gets no sets from statements. It only carries its call site, which Store
            // passes on to the stored node.
            t->CallSite = n->callsite;
            break;
        case CFS_ENTRY:
        case CFS_CONTROL:
        case CFS_ENTIRE_BBLOCK:
        case CFS_BBLOCK_HEAD:
        case CFS_BBLOCK_TAIL:
        case CFS_BBLOCK_PART:
        case CFS_LOOP_HEADER:
            scan_node(n);
            break;
        // These kinds have no statements to scan. A loop node that is not marked gets its sets
        // later, from IPD_PPA_FS_Summarize_Loop.
        case CFS_VIRTUAL_ENTRY:
        case CFS_VIRTUAL_EXIT:
        case CFS_LOOP:
        case CFS_LOOP_VIRTUAL_ENTRY:
        case CFS_LOOP_VIRTUAL_EXIT:
        case CFS_PROLOG:
        case CFS_EPILOG:
            break;
        default:
            fail(__LINE__, "CFSノードの種類が変");
        }
        const IPD_List* visible = state.ls->Visible;
        // The sets are widened only after the node's statements are all scanned, so the kill test
        // in used() sees just what the statements themselves overwrote.
        t->VMod = IPD_Extend_By_Overlapping_Members(t->VMod, visible, 2, work_mem());
        t->VKill = IPD_Extend_By_Overlapping_Members(t->VKill, visible, 2, work_mem());
        t->VEUse = IPD_Extend_By_Overlapping_Members(t->VEUse, visible, 2, work_mem());
    }
}

/* ---- regions ---- */

/* the DFN chain of a region, checked to be numbered one after another */
std::vector<CFS_NODE*> chain_of(const IPD_FS_RegionSpec* r)
{
    // Lists the region from Head to Tail and insists on consecutive numbers: with a head numbered
    // 4, the third node must be 6. The callers use these numbers as array positions and handle the
    // nodes in this order.
    std::vector<CFS_NODE*> v;
    if (!r->Head || !r->Tail) fail(__LINE__, "領域内DFN番号の不一致");
    for (CFS_NODE* n = r->Head;; n = n->dfn_next) {
        if (!n || n->dfn != r->Head->dfn + static_cast<int32_t>(v.size())) fail(__LINE__, "領域内DFN番号の不一致");
        v.push_back(n);
        if (n == r->Tail) return v;
    }
}

/* where a successor's entry is; one numbered after the region's end has
 * none, and one numbered before its head is never read again */
int32_t slot_of(const CFS_NODELIST* e, int32_t last)
{
    // A missing successor is given -1, so it fails the same range test as a number beyond the
    // region's end.
    const int32_t k = e->CFSNode ? e->CFSNode->dfn : -1;
    if (k < 0 || k > last) fail(__LINE__, "後続ノードのDFN番号が変");
    return k;
}

} // namespace

int IPD_Loop_At_Least_One_Trip(const CFS_LOOPINFO* loop)
{
    // Answers 1 only for a trip count known to be a positive constant. A 0 means "not known to
    // run", which keeps the body's overwrites from counting as certain, so doubtful cases must
    // yield 0.
    const auto* l = loop ? static_cast<const Loop*>(loop->loop) : nullptr;
    if (!l) fail(__LINE__, "ループテーブルがNULL");
    // The loop's trees may be absent; then there is no trip count to look at and the answer is 0.
    const auto* trees = static_cast<ILNode* const*>(CflowDoLoop(l));
    const ILNode* count = trees ? trees[HOPT_DO_LOOP_TRIP_COUNT] : nullptr;
    if (!count || IL_Kind(count) != IL_CONST) return 0;
    const auto* c = IL_WordPtr<Csym>(count, IL_WORD_SYMBOL);
    if (!c) return 0;
    switch (Csym_AttrCode(c)) {
    case ATTR_SIGNED_INT_1:
    case ATTR_UNSIGNED_INT_1:
        return c->ConstValue[0] != 0;
    case ATTR_SIGNED_INT_2:
    case ATTR_UNSIGNED_INT_2:
        return (c->ConstValue[0] | c->ConstValue[1]) != 0;
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
        // The low word is compared as signed for both kinds, so an unsigned count of 0x80000000 or
        // more gives 0. That loses some precision but claims nothing false.
        return static_cast<int32_t>(Csym_Low(c)) > 0;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
        return opt_ip_dflow_propagate_64bit_int && static_cast<int32_t>(Csym_Low(c)) > 0;
    default:
        return 0;
    }
}

// Works in two steps. The first gathers the plain totals of nodes and edges; the second walks the
// region in DFN order, carrying the variables that some path leaves unkilled. That walk decides
// which reads are exposed and which kills hold on all paths.
void IPD_PPA_FS_Region_Ref_Sets(const IPD_FS_Work* w, const IPD_FS_RegionSpec* r, IPD_FS_RegionSets* out)
{
    const std::vector<CFS_NODE*> nodes = chain_of(r);
    MemSection* s = tmp_mem();
    IPD_List* mod_all = IPD_New_List(s);
    IPD_List* kill_all = IPD_New_List(s);
    IPD_List* euse_all = IPD_New_List(s);
    for (CFS_NODE* n : nodes) {
        const IPD_CFS_Node* t = work_node(w, n);
        add(mod_all, t->VMod);
        add(kill_all, t->VKill);
        add(euse_all, t->VEUse);
        // Edges leaving the tail lead out of the region, so their sets are not counted.
        if (n == r->Tail) break;
        for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
            const IPD_CFS_Edge* et = work_edge(w, e);
            add(mod_all, et->VMod);
            add(kill_all, et->VKill);
            add(euse_all, et->VEUse);
        }
    }
    // What is read but never modified in the region is exposed on any path and needs no walk. Only
    // variables both read and modified have to be followed.
    IPD_List* exposed = IPD_List_Difference(euse_all, mod_all, s);
    IPD_List* candidates = IPD_List_Intersection(euse_all, mod_all, s);
    const int32_t last = r->Tail->dfn;
    /* d[k]: what reaches DFN k along some path from the head unkilled */
    std::vector<IPD_List*> d(static_cast<size_t>(last) + 1, nullptr);
    for (auto& l : d) l = IPD_New_List(s);
    // At the head nothing is killed yet, so all variables of interest are present. The region's
    // kills are seeded too, although some are never read, because the walk also has to show which
    // of them can be avoided.
    add(d[static_cast<size_t>(r->Head->dfn)], kill_all);
    add(d[static_cast<size_t>(r->Head->dfn)], candidates);
    IPD_List* out_tail = nullptr;
    for (CFS_NODE* n : nodes) {
        const IPD_CFS_Node* t = work_node(w, n);
        IPD_List* in = d[static_cast<size_t>(n->dfn)];
        // Tested before the node's own kills are taken away, since VEUse already describes reads
        // that come before them within the node.
        add(exposed, IPD_List_Intersection(in, t->VEUse, s));
        IPD_List* o = IPD_List_Difference(in, t->VKill, s);
        if (n == r->Tail) {
            out_tail = o;
            break;
        }
        for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
            const IPD_CFS_Edge* et = work_edge(w, e);
            add(exposed, IPD_List_Intersection(o, et->VEUse, s));
            // Joins take the union: one unkilled path is enough. If only one arm of a branch
            // overwrites x, the other arm brings x into the join's entry. The DFN order matters
            // because an entry is read once, when its node is reached.
            add(d[static_cast<size_t>(slot_of(e, last))], IPD_List_Difference(o, et->VKill, s));
        }
    }
    out->VMod = copy(mod_all, r->Result);
    // Whatever still reaches the end of the tail has a path without a kill, so it is removed. With
    // x overwritten in both arms of a branch, x is missing from out_tail and stays in VKill; with
    // one arm, it is dropped.
    out->VKill = IPD_List_Difference(kill_all, out_tail, r->Result);
    // The results are made in the caller's section, because the flush that follows discards all
    // lists built during the walk.
    out->VEUse = copy(exposed, r->Result);
    FlushMemSection(s);
}

IPD_Value* IPD_PPA_FS_Region_Value_Gen(const IPD_FS_Work* w, const IPD_FS_RegionSpec* r)
{
    MemSection* s = tmp_mem();
    if (GetMemSectionSize(s) > 0) fail(__LINE__, "メモリセクションを使用中（解放不可）");
    std::vector<CFS_NODE*> nodes;
    bool any = false;
    for (CFS_NODE* n = r->Head; n; n = n->dfn_next) {
        nodes.push_back(n);
        if (work_node(w, n)->ValueGen) any = true;
        for (const CFS_NODELIST* e = n->succ; e; e = e->next)
            if (work_edge(w, e)->ValueGen) any = true;
    }
    // With no value generated at any node or edge there is nothing to carry, and the walk is
    // skipped.
    if (!any) return nullptr;
    const int32_t last = nodes.back()->dfn;
    const auto size = static_cast<size_t>(last) + 1;
    std::vector<IPD_Value*> in(size, nullptr);
    std::vector<int32_t> seen(size, 0);
    std::vector<IPD_List*> mods(size, nullptr);
    for (auto& l : mods) l = IPD_New_List(s);
    IPD_Value* out = nullptr;
    for (CFS_NODE* n : nodes) {
        const IPD_CFS_Node* t = work_node(w, n);
        const auto k = static_cast<size_t>(n->dfn);
        // mods[k] must still describe what was modified on the way to this node, so the node's own
        // VMod is added only after the transfer.
        out = IPD_Transfer_Values(in[k], mods[k], t->ValueGen, t->VKill, t->VMod, s);
        add(mods[k], t->VMod);
        for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
            const IPD_CFS_Edge* et = work_edge(w, e);
            // Edges receive sets only from summarize_edge, which is applied to chains of marked
            // nodes. Inside a folded region they must still be bare; this walk passes values over
            // them unchanged and would miss a definition there.
            if (et->ValueGen || !empty(et->VKill) || !empty(et->VMod)) fail(__LINE__, "要約前のCFSエッジ上に定義がある");
            const auto j = static_cast<size_t>(slot_of(e, last));
            // Successors get separate copies, so what is done to the list at one join does not
            // reach the others.
            IPD_Value* c = IPD_Copy_Value_List(out, s);
            // The count tells "no edge has arrived yet" from "an edge arrived with no values". The
            // first list is taken as it is; meeting it with the initial null would be like meeting
            // a path on which nothing is known.
            in[j] = seen[j]++ == 0 ? c : IPD_Meet_Values(in[j], c);
            add(mods[j], mods[k]);
        }
    }
    return IPD_Copy_Value_List(out, r->Result);
}

void IPD_PPA_FS_Summarize_Region(const IPD_FS_Work* w, const IPD_FS_RegionSpec* r, IPD_FS_RegionSets* out)
{
    if (GetMemSectionSize(tmp_mem()) > 0) fail(__LINE__, "cfs_Tmp_Memを使用中");
    // This call flushes the temporary section at its end, which the value step relies on: it
    // refuses to start while the section is in use.
    IPD_PPA_FS_Region_Ref_Sets(w, r, out);
    out->ValueGen = nullptr;
    if (full_values()) {
        out->ValueGen = IPD_PPA_FS_Region_Value_Gen(w, r);
        FlushMemSection(tmp_mem());
    }
}

void IPD_PPA_FS_Summarize_Loop(const IPD_FS_Work* w, CFS_NODE* ln)
{
    // Without an entry there is no body graph to reduce, and the loop node keeps the sets it
    // already has.
    if (!ln->loop_entry) return;
    IPD_CFS_Loop* L = work_loop(w, ln->loop_info);
    IPD_CFS_Node* N = work_node(w, ln);
    MemSection* m = work_mem();
    /* The loop node may keep a header of its own apart from its body's
     * graph (a copy with the header's statements): the header region is
     * that node alone, and the body is the whole chain from the entry,
     * the header's place in the graph included. */
    CFS_NODE* h = ln->loop_header;
    // Detached means the header hangs in no chain: it has no neighbours in DFN order and is not
    // the entry. An entry that is alone in its loop also has no neighbours, hence the last test.
    const bool detached = h && !h->dfn_prev && !h->dfn_next && h != ln->loop_entry;
    IPD_FS_RegionSets header{};
    const IPD_FS_RegionSpec hr{h, detached ? h : ln->loop_exit, m};
    IPD_PPA_FS_Summarize_Region(w, &hr, &header);
    L->VModHeader = header.VMod;
    L->VKillHeader = header.VKill;
    L->VEUseHeader = header.VEUse;
    if (header.ValueGen) {
        std::fputs(Plat_ToShiftJis("warning: ループヘッダで変数値が生成される？\n").c_str(), stderr);
        for (const IPD_Value* v = header.ValueGen; v; v = v->Next)
            std::fprintf(stderr, "  %s\n", v->Object ? IPD_Dump_Object_Name(v->Object) : "?");
    }
    /* the body runs from the entry up to the node before the header; a
     * loop whose header comes first has no body of its own */
    CFS_NODE* body_tail = h ? h->dfn_prev : nullptr;
    if (detached)
        for (body_tail = ln->loop_entry; body_tail->dfn_next; body_tail = body_tail->dfn_next) {}
    // When the header is itself the entry, no body region is made and the body sets stay empty
    // lists.
    if (body_tail && h != ln->loop_entry && body_tail->dfn >= ln->loop_entry->dfn) {
        IPD_FS_RegionSets body{};
        const IPD_FS_RegionSpec br{ln->loop_entry, body_tail, m};
        IPD_PPA_FS_Summarize_Region(w, &br, &body);
        L->VModBody = body.VMod;
        L->VKillBody = body.VKill;
        L->VEUseBody = body.VEUse;
        L->ValueGenBody = body.ValueGen;
    } else {
        L->VModBody = IPD_New_List(m);
        L->VKillBody = IPD_New_List(m);
        L->VEUseBody = IPD_New_List(m);
    }
    N->VMod = IPD_List_Union_Copy(L->VModHeader, L->VModBody, m);
    // The header runs even if the body does not, so its kills always count. The body's kills count
    // only if it surely runs: with a constant trip count of 10 an overwrite in the body is
    // certain, with an unknown count it may not happen. VMod above takes both parts regardless.
    N->VKill = L->AtLeastOneTrip ? IPD_List_Union_Copy(L->VKillHeader, L->VKillBody, m) : copy(L->VKillHeader, m);
    // The header comes before the body, so what it certainly overwrites hides the body's reads of
    // the same variable.
    N->VEUse = IPD_List_Union_Copy(IPD_List_Difference(L->VEUseBody, L->VKillHeader, m), L->VEUseHeader, m);
    N->ValueGen = nullptr;
    // If the body may be skipped, its values need not hold after the loop, so none are passed on.
    if (!full_values() || !L->AtLeastOneTrip) return;
    for (const IPD_Value* v = L->ValueGenBody; v; v = v->Next) {
        IPD_Value* c = IPD_Copy_Value(v, m);
        switch (c->Exp.ExpKind) {
        case IPD_EXP_CONST:
            // A constant survives only if the variable is certainly overwritten by the loop.
            // Otherwise the entry is kept but turned into an unknown value.
            if (!IPD_List_Member(N->VKill, addr(c->Object))) c->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
            break;
        case IPD_EXP_OBJECT:
        case IPD_EXP_OBJECT_BINOP_CONST:
            // A value in terms of another variable must hold for the loop as a whole and not for a
            // single trip. With x = y + 1 in the body and y changed by the loop, the y of the
            // expression is not the y before the loop, so the value becomes unknown.
            if (IPD_List_Member(N->VMod, addr(c->Object)) || IPD_List_Member(N->VMod, addr(c->Exp.RhsObject))) {
                c->Exp.ExpKind = IPD_EXP_OTHER_RVALUE;
                c->Exp.RhsObject = nullptr;
            }
            break;
        case IPD_EXP_OTHER_RVALUE:
            break;
        default:
            fail(__LINE__, "式の種類が変");
        }
        c->Next = N->ValueGen;
        N->ValueGen = c;
    }
}

namespace {

void summarize_edge(CFS_NODELIST* e)
{
    // No head node means the edge bypasses no folded stretch; it keeps the empty sets from Init.
    if (!e->HeadCFSNode) return;
    IPD_CFS_Edge* t = work_edge(&state.work, e);
    IPD_FS_RegionSets sets{};
    const IPD_FS_RegionSpec r{e->HeadCFSNode, e->TailCFSNode, work_mem()};
    IPD_PPA_FS_Summarize_Region(&state.work, &r, &sets);
    t->VMod = sets.VMod;
    t->VKill = sets.VKill;
    t->VEUse = sets.VEUse;
    t->ValueGen = sets.ValueGen;
}

bool marked(const CFS_NODE* n) { return n && (n->flags & CFSN_MARKED); }

void IPD_PPA_FS_Summarize()
{
    CFSTable* table = state.graph->table;
    // Goes backwards along the loop chain so that inner loops are reduced first. The region of an
    // outer loop reads the sets of an inner loop's node and would otherwise find them empty.
    for (CFS_LOOPINFO* l = table->last_loop; l; l = l->chain_prev) {
        CFS_NODE* ln = l->node;
        if (!ln) continue;
        // An unmarked loop collapses into its node. In a marked loop the nodes stay visible and
        // only the stretches behind its edges are reduced.
        if (!marked(ln)) {
            IPD_PPA_FS_Summarize_Loop(&state.work, ln);
            continue;
        }
        for (CFS_NODE* n = ln->loop_entry; n; n = n->dfn_next)
            for (CFS_NODELIST* e = n->succ; e; e = e->next) summarize_edge(e);
    }
    // The procedure's own chain comes last, since its edges may bypass loops that had to be
    // reduced first.
    for (CFS_NODE* n = table->entry; n; n = n->dfn_next) {
        if (!marked(n)) fail(__LINE__, "手続き本体にマークされていないノードがある");
        for (CFS_NODELIST* e = n->succ; e; e = e->next) summarize_edge(e);
    }
}

/* ---- storing ---- */

IPD_List* list_copy(const IPD_List* l, MemSection* s) { return l ? copy(l, s) : IPD_New_List(s); }

// Numbers between marked nodes count both directions of an edge, so two of them share one stored
// edge: 1 and 2 give 1, 3 and 4 give 2. A number of 0 means the edge has none, and callers test
// for that first.
int32_t stored_edge_no(const CFS_NODELIST* e) { return (e->between_no + 1) / 2; }

struct Layout {
    IPD_CFS* cfs;
    int32_t p = 0;
    int32_t s = 0;
};

// Enters a node in the next NodeIndex slot and its numbered edges in SuccListIndex. Low is the
// first slot and High the one after the last: two edges entered from slot 3 give 3 and 5, and a
// node without edges has Low equal to High.
void list_node(Layout& lay, const CFS_NODE* n)
{
    IPD_CFS* cfs = lay.cfs;
    if (lay.p >= cfs->NumOfNodes) fail(__LINE__, "マーク付ノード数が合わない");
    cfs->NodeIndex[lay.p++] = n->marked_no;
    IPD_CFS_Node& t = cfs->Nodes[n->marked_no];
    t.SuccListIndexLow = lay.s;
    for (const CFS_NODELIST* e = n->succ; e; e = e->next) {
        if (!e->between_no) continue;
        if (lay.s >= cfs->NumOfEdges) fail(__LINE__, "マーク付エッジ数が合わない");
        cfs->SuccListIndex[lay.s++] = stored_edge_no(e);
    }
    t.SuccListIndexHigh = lay.s;
}

void IPD_PPA_FS_Store()
{
    DflowInfo* d = IPD_Dflow_Info(state.node);
    // Makes sure the data-flow record still points to the objects Init picked up, so that the
    // tables are not stored into something replaced in between.
    if (!d || d->LocalSummary != state.ls) fail(__LINE__, "ローカルサマリがおかしい");
    if (d->ControlFlowSummary != state.cfs) fail(__LINE__, "拡張CFSがおかしい");
    if (d->MemForCFS != state.cfs_mem) fail(__LINE__, "拡張CFSのメモリがおかしい");
    MemSection* m = state.cfs_mem;
    IPD_CFS* cfs = state.cfs;
    CFSTable* table = state.graph->table;
    cfs->NumOfNodes = state.marked_nodes;
    // Halved because the marked count includes both directions of an edge, matching
    // stored_edge_no.
    cfs->NumOfEdges = state.marked_edges / 2;
    cfs->MaxLoopNo = state.marked_loops;
    // Nodes and edges are numbered from 1 and leave entry 0 unused. In the loop table entry 0
    // stands for the procedure body outside all loops.
    cfs->Nodes = IPD_New_Table_Array_Node(m, cfs->NumOfNodes + 1);
    cfs->Edges = IPD_New_Table_Array_Edge(m, cfs->NumOfEdges + 1);
    cfs->Loops = IPD_New_Table_Array_Loop(m, cfs->MaxLoopNo + 1);
    cfs->NodeIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(m, cfs->NumOfNodes + 1, 4));
    cfs->SuccListIndex = static_cast<int32_t*>(AllocSectionMemArrayZero(m, cfs->NumOfEdges + 1, 4));
    cfs->LoopOrder = static_cast<int32_t*>(AllocSectionMemArrayZero(m, cfs->MaxLoopNo + 1, 4));
    // Entry 0 is included, so the procedure body also has empty lists and no null ones. The
    // entries of marked loops get their real sets further down.
    for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) {
        IPD_CFS_Loop& lt = cfs->Loops[i];
        lt.SerialNo = i;
        for (IPD_List** l : {&lt.VModHeader, &lt.VKillHeader, &lt.VEUseHeader, &lt.VModBody, &lt.VKillBody,
                             &lt.VEUseBody})
            *l = IPD_New_List(m);
    }
    for (int32_t i = 1; i <= state.nodes; ++i) {
        CFS_NODE* n = table->node_table[i];
        if (!marked(n)) continue;
        const int32_t k = n->marked_no;
        if (k < 1 || k > cfs->NumOfNodes) fail(__LINE__, "CFSノードの番号がおかしい");
        const IPD_CFS_Node* w = work_node(&state.work, n);
        IPD_CFS_Node& t = cfs->Nodes[k];
        t.SerialNo = k;
        t.NodeType = n->type;
        t.Node = n;
        t.VMod = list_copy(w->VMod, m);
        t.VKill = list_copy(w->VKill, m);
        t.VEUse = list_copy(w->VEUse, m);
        t.ValueGen = IPD_Copy_Value_List(w->ValueGen, m);
        t.CallSite = w->CallSite;
        for (CFS_NODELIST* e = n->succ; e; e = e->next) {
            if (!e->between_no) {
                Plat_PrintShiftJis(stderr, "%s", "error: マーク付ノードからマーク無エッジが出ている\n");
                continue;
            }
            const int32_t j = stored_edge_no(e);
            if (j < 1 || j > cfs->NumOfEdges) fail(__LINE__, "CFSエッジの番号がおかしい");
            if (!e->opposite) fail(__LINE__, "プレデセッサが不明");
            const IPD_CFS_Edge* we = work_edge(&state.work, e);
            IPD_CFS_Edge& et = cfs->Edges[j];
            et.SerialNo = j;
            et.SuccNodeList = e;
            et.PredNodeList = e->opposite;
            if (!marked(e->CFSNode) || e->CFSNode->marked_no < 1 || e->CFSNode->marked_no > cfs->NumOfNodes)
                fail(__LINE__, "CFSノードの番号がおかしい");
            // The address may be taken before the successor itself has been filled, because the
            // whole node array is already allocated and does not move.
            et.ExtSuccNode = &cfs->Nodes[e->CFSNode->marked_no];
            et.VMod = list_copy(we->VMod, m);
            et.VKill = list_copy(we->VKill, m);
            et.VEUse = list_copy(we->VEUse, m);
            et.ValueGen = IPD_Copy_Value_List(we->ValueGen, m);
        }
        if (n->type != CFS_LOOP) continue;
        const int32_t lm = n->loop_info ? n->loop_info->marked_no : 0;
        if (lm < 1 || lm > cfs->MaxLoopNo) fail(__LINE__, "CFSループの番号がおかしい");
        const IPD_CFS_Loop* wl = work_loop(&state.work, n->loop_info);
        IPD_CFS_Loop& lt = cfs->Loops[lm];
        // Node and loop entry point to each other within the stored tables. These links remain
        // when the pointers into the graph are cleared at the end.
        t.Loop = &lt;
        lt.LoopNode = n;
        lt.ExtLoopNode = &t;
        lt.LoopInfo = n->loop_info;
        lt.AtLeastOneTrip = wl->AtLeastOneTrip;
        lt.VModHeader = list_copy(wl->VModHeader, m);
        lt.VKillHeader = list_copy(wl->VKillHeader, m);
        lt.VEUseHeader = list_copy(wl->VEUseHeader, m);
        lt.VModBody = list_copy(wl->VModBody, m);
        lt.VKillBody = list_copy(wl->VKillBody, m);
        lt.VEUseBody = list_copy(wl->VEUseBody, m);
        lt.ValueGenBody = IPD_Copy_Value_List(wl->ValueGenBody, m);
    }
    Layout lay{cfs};
    int32_t order = 0;
    // The procedure body is first in the order, as loop 0. It has no header, which the -1 records.
    cfs->LoopOrder[order++] = 0;
    cfs->Loops[0].NodeIndexHeader = -1;
    cfs->Loops[0].NodeIndexLow = 0;
    for (CFS_NODE* n = table->entry; n; n = n->dfn_next) list_node(lay, n);
    cfs->Loops[0].NodeIndexHigh = lay.p;
    for (CFS_LOOPINFO* l = table->first_loop; l; l = l->chain_next) {
        CFS_NODE* ln = l->node;
        if (!marked(ln)) continue;
        CFS_NODE* h = ln->loop_header;
        if (!h) fail(__LINE__, "ループヘッダがない");
        if (!marked(h)) fail(__LINE__, "ループヘッダがマークなし");
        if (order > cfs->MaxLoopNo) fail(__LINE__, "マーク付ループ数が合わない");
        IPD_CFS_Loop& lt = cfs->Loops[l->marked_no];
        cfs->LoopOrder[order++] = l->marked_no;
        // The header takes a slot of its own in front of the loop's chain. With lay.p at 7, the
        // header index is 7 and Low is 8, and a chain of three nodes gives High 11. The chain from
        // loop_entry must not contain the header again, or the node total no longer agrees.
        lt.NodeIndexHeader = lay.p;
        if (lay.p >= cfs->NumOfNodes) fail(__LINE__, "マーク付ノード数が合わない");
        cfs->NodeIndex[lay.p++] = h->marked_no;
        // The header's successor range is empty; its edges are not entered in SuccListIndex.
        cfs->Nodes[h->marked_no].SuccListIndexLow = cfs->Nodes[h->marked_no].SuccListIndexHigh = lay.s;
        lt.NodeIndexLow = lay.p;
        for (CFS_NODE* n = ln->loop_entry; n; n = n->dfn_next) list_node(lay, n);
        lt.NodeIndexHigh = lay.p;
    }
    // The three totals must match the counts taken by Init. A difference means that a marked loop,
    // node or edge was not reached, or was listed twice.
    if (order != cfs->MaxLoopNo + 1) fail(__LINE__, "マーク付ループ数が合わない");
    if (lay.p != cfs->NumOfNodes) fail(__LINE__, "マーク付ノード数が合わない");
    if (lay.s != cfs->NumOfEdges) fail(__LINE__, "マーク付エッジ数が合わない");
    // The pointers into the graph served only while the tables were filled. Afterwards the tables
    // refer to one another by numbers and by their own entries, so nothing in them depends on the
    // graph's nodes.
    for (int32_t i = 1; i <= cfs->NumOfNodes; ++i) cfs->Nodes[i].Node = nullptr;
    for (int32_t i = 1; i <= cfs->NumOfEdges; ++i) cfs->Edges[i].SuccNodeList = cfs->Edges[i].PredNodeList = nullptr;
    for (int32_t i = 0; i <= cfs->MaxLoopNo; ++i) {
        cfs->Loops[i].LoopNode = nullptr;
        cfs->Loops[i].LoopInfo = nullptr;
    }
}

void IPD_PPA_FS_Init()
{
    DflowInfo* d = IPD_Dflow_Info(state.node);
    if (opt_ip_dflow_cfs_dump > 1 && d->DumpCFS) state.work_dump = IPD_Open_Proc_Dump_File(state.node, "IPD_CFS_WORK", 0);
    work_mem();
    tmp_mem();
    state.ls = d->LocalSummary;
    state.cfs = d->ControlFlowSummary;
    state.cfs_mem = d->MemForCFS;
    // IPD_Create_CFS must have opened the summary before this point; the tables below are sized
    // from its graph.
    if (!state.cfs || d->CFS_OpenCount <= 0) fail(__LINE__, "拡張CFSが開いていない");
    state.graph = state.cfs->Cfs;
    if (!state.graph || !state.graph->table) fail(__LINE__, "CFS本体がない");
    CFSInfo* g = state.graph;
    state.nodes = FW_CFS_Number_Of_CFSNodes(g);
    state.marked_nodes = FW_CFS_Number_Of_Marked_CFSNodes(g);
    state.edges = FW_CFS_Number_Of_CFSNodeLists(g);
    state.marked_edges = FW_CFS_Number_Of_CFSNodeLists_Between_Marked_CFSNodes(g);
    state.loops = FW_CFS_Number_Of_CFSLoopInfos(g);
    state.marked_loops = FW_CFS_Number_Of_Marked_CFSLoopNodes(g);
    if (state.nodes < 1) fail(__LINE__, "CFSノードがない");
    if (state.edges < 1) fail(__LINE__, "CFSエッジがない");
    MemSection* m = work_mem();
    IPD_FS_Work& w = state.work;
    w.NumOfNodes = state.nodes;
    w.NumOfEdges = state.edges;
    w.NumOfLoops = state.loops;
    w.Nodes = IPD_New_Table_Array_Node(m, state.nodes + 1);
    w.Edges = IPD_New_Table_Array_Edge(m, state.edges + 1);
    // A procedure without loops has no loop table. NumOfLoops is then 0, so work_loop rejects any
    // number before the null table could be used.
    w.Loops = state.loops > 0 ? IPD_New_Table_Array_Loop(m, state.loops + 1) : nullptr;
    CFSTable* table = g->table;
    for (int32_t i = 1; i <= state.nodes; ++i) {
        CFS_NODE* n = table->node_table[i];
        if (!n || n->serial_no < 1 || n->serial_no > state.nodes) fail(__LINE__, "CFSノードの番号がおかしい");
        IPD_CFS_Node& t = w.Nodes[n->serial_no];
        t.SerialNo = n->serial_no;
        t.NodeType = n->type;
        t.Node = n;
        t.VMod = IPD_New_List(m);
        t.VKill = IPD_New_List(m);
        t.VEUse = IPD_New_List(m);
        // Edge entries are filled from the successor lists of the nodes, so an edge's sets exist
        // before a region walk looks at them.
        for (CFS_NODELIST* e = n->succ; e; e = e->next) {
            if (e->serial_no < 1 || e->serial_no > state.edges) fail(__LINE__, "CFSエッジの番号がおかしい");
            IPD_CFS_Edge& et = w.Edges[e->serial_no];
            et.SerialNo = e->serial_no;
            et.SuccNodeList = e;
            et.PredNodeList = e->opposite;
            et.VMod = IPD_New_List(m);
            et.VKill = IPD_New_List(m);
            et.VEUse = IPD_New_List(m);
        }
        if (n->type != CFS_LOOP) continue;
        CFS_LOOPINFO* l = n->loop_info;
        if (!l || l->serial_no < 1 || l->serial_no > state.loops) fail(__LINE__, "CFSループの番号がおかしい");
        IPD_CFS_Loop& lt = w.Loops[l->serial_no];
        lt.SerialNo = l->serial_no;
        lt.LoopNode = n;
        lt.LoopInfo = l;
        for (IPD_List** s : {&lt.VModHeader, &lt.VKillHeader, &lt.VEUseHeader, &lt.VModBody, &lt.VKillBody,
                             &lt.VEUseBody})
            *s = IPD_New_List(m);
        // Worked out once here; both the reduction of the loop and the stored table use this
        // answer.
        lt.AtLeastOneTrip = static_cast<uint32_t>(IPD_Loop_At_Least_One_Trip(l));
    }
    state.return_stmt = nullptr;
}

} // namespace

namespace {

bool reaches_exit(const CFSInfo* graph)
{
    const CFSTable* t = graph && graph->table ? graph->table : nullptr;
    // Looks along the procedure's outermost chain for a virtual exit that is numbered and not
    // deleted. A missing graph or table counts as not reaching an exit.
    for (const CFS_NODE* n = t ? t->entry : nullptr; n; n = n->dfn_next)
        if (n->type == CFS_VIRTUAL_EXIT && n->serial_no > 0 && !n->deleted) return true;
    return false;
}

} // namespace

void IPD_PPA_FS_Reset(void)
{
    // Closed before the state is overwritten, since the assignment would lose the file handle.
    if (state.work_dump) std::fclose(state.work_dump);
    // The state is cleared together with the sections, because its tables point into the work
    // section. The set of scanned statements is emptied too, so nothing of this procedure affects
    // the next one.
    state = FsState{};
    if (cfs_work_mem) FlushMemSection(cfs_work_mem);
    if (cfs_tmp_mem) FlushMemSection(cfs_tmp_mem);
}

void IPD_PPA_FS(void)
{
    CG_Node* node = IPD_Node_Of_Current_Function();
    const char* name = node ? IPD_Name_Of_CGNode(node) : "?";
    IPD_Trace("IPD_PPA_FS(%s) start\n", name);
    if (opt_ip_dflow_trace) std::fprintf(stderr, "PPA_FS for function [%s]...\n", name);
    // The local summary must already be open, since the scan needs its list of visible records.
    DflowInfo* d = node ? IPD_Dflow_Info(node) : nullptr;
    if (!d || !(d->SummaryFlags & IPD_HAS_LS) || d->LS_OpenCount <= 0 || !d->LocalSummary)
        fail(__LINE__, "ローカルサマリが開いていない");
    CFSInfo* graph = IPD_Create_CFS(node);
    if (!reaches_exit(graph)) {
        /* A procedure that never returns (it loops for ever) has no path
         * to summarize; it keeps no summary and counts as one that kills
         * nothing and may read everything. */
        IPD_Discard_CFS(node);
        IPD_Trace("IPD_PPA_FS(%s) end\n", name);
        return;
    }
    state.node = node;
    // The order is fixed: Init numbers and allocates, Local_Sets fills the nodes, Summarize reads
    // those sets to fill loops and edges, and Store copies the marked part. The early return above
    // needs no Reset because the state is still untouched there.
    IPD_PPA_FS_Init();
    IPD_PPA_FS_Local_Sets();
    IPD_PPA_FS_Summarize();
    IPD_PPA_FS_Store();
    // Store has already copied the results into the section kept with the function, so closing the
    // graph and flushing the work data leaves them intact.
    IPD_Close_CFS(node);
    IPD_PPA_FS_Reset();
    IPD_Trace("IPD_PPA_FS(%s) end\n", name);
}

int has_Irreducible_Loop(Loop* loop)
{
    // The walk visits the given loop and those inside it and passes this flag by address. A null
    // loop is answered with 0.
    bool found = false;
    if (loop)
        FW_Walk_Loops_PreOrder(
            loop,
            [](Loop* l, void* a, void*) {
                /* the loop analysis marks the loop that holds flow it cannot
                 * reduce (the scope's root for flow outside every loop) */
                if ((l->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP) || (l->LoopFlags & LOOP_CONTAINS_NONREDUCIBLE_LOOP))
                    *static_cast<bool*>(a) = true;
            },
            &found, nullptr);
    return found ? 1 : 0;
}
