/*
 * The effects of one statement and of one node of a procedure's
 * control-flow structure, on their own.  A node's statements are walked
 * backward for what it does (each earlier statement rewrites the later
 * effects in terms of the values before it, so the node's sets speak of the
 * values at its start) and forward for the values known after it.
 */
#include "IP_AFLOW/ipa_intra_node.h"

#include <cstring>
#include <unordered_set>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ipa_callmap.h"
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_extend.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_doloop.h"

namespace ipa {

// Sums up a node's statements into reference-counted sets stored on the node's own region record:
// array regions written, read and read before being written, scalars modified, and scalar values
// known at the node's end. IPA_Stmt_Refs gathers one statement's references into the gref_
// variables, which IPA_Collect_Refs_Of_Leaf and IPA_Record_Ref fill leaf by leaf, so two walks
// cannot overlap. Summarize_Vval comes before Summarize_Forward_Subst, which shares entries with
// the lvval it stored. Summarize_Stmt_Subst leaves a held list on each statement entry, and
// Free_Stmt_Subst gives those references back.
MemSection* IPA_IPD_List_Mem;
IPA_Info* IPA_Info_Chain;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_Intra_Node", line, 1, text, nullptr); }

/* the statement's collections while it is walked */
rgnset* gref_wrgns;
rgnset* gref_rrgns;
reflist* gref_mvars;
int gref_scalar_only;
// These three lists start anew at each leaf, while the sets and gref_mvars gather over the whole
// statement.
IPD_List* gref_objs;
IPD_List* gref_scalars;
IPD_List* gref_arrays;

void let_go(rgnset* s)
{
    ar_release(s);
    ar_rgnset_del0ref(s);
}
void let_go(reflist* l)
{
    ar_release(l);
    ar_reflist_del0ref(l);
}
/* a record's part takes the new object (held) and lets go of the old one */
void store(rgnset** part, rgnset* s)
{
    // The caller's own reference passes to the record, so it must have held s and must not let go
    // of it later. Storing the very set already there works too, as that reference pays for the
    // one dropped below.
    rgnset* old = *part;
    *part = s;
    if (old) let_go(old);
}
void store(reflist** part, reflist* l)
{
    reflist* old = *part;
    *part = l;
    if (old) let_go(old);
}
void asgnlist_merge_to(reflist** slot, reflist* v, reflist* b)
{
    reflist* n = ar_asgnlist_merge(*slot, v, b);
    ar_hold(n);
    let_go(*slot);
    *slot = n;
}

rgninf* own(CFS_NODE* node) { return static_cast<rgninf*>(node->own_rgninf); }

/* the statement entries of the node, as kept in its part */
CFS_STMTLIST* first_stmt(const CFS_NODE* node) { return node->part ? node->part->first_stmt : nullptr; }
CFS_STMTLIST* last_stmt(const CFS_NODE* node) { return node->part ? node->part->last_stmt : nullptr; }

/* the single scalar assignment of the statement as a one-entry list (held) */
reflist* assignment_list(ILNode* statement)
{
    // With no scalar assignment the shared empty list itself comes back, which is why callers can
    // test for it by comparing with gemptyasgnlist.
    asgn* a = IPA_Get_Scalar_Asgn(statement);
    reflist* l = a ? ar_reflist_new1(TASGN, a) : gemptyasgnlist;
    ar_hold(l);
    return l;
}

bool empty_list(const reflist* l) { return !l || l->wcount == 0; }

IPD_List* new_list() { return IPD_New_List(IPA_IPD_List_Mem); }

IP_Object* ip_object_of(const Object* o) { return o ? static_cast<IP_Object*>(o->IP_Object) : nullptr; }

ILNode* call_of(ILNode* leaf)
{
    ILNode* n = leaf;
    while (n && IL_Kind(n) != IL_CALL) n = IL_Parent(n);
    return n;
}

/* the variables of the list that are related by storage to those met and
 * not yet recorded in the kind's list */
void record_overlays(ILNode* leaf, IPD_List* recorded, bool arrays)
{
    /* the related variables come from the data flow's summaries; without
     * them only the references' own alias chains say what overlaps */
    const DflowInfo* info = IPD_Current_Proc ? IPD_Dflow_Info(IPD_Current_Proc) : nullptr;
    if (!info || !(info->SummaryFlags & IPD_HAS_GS)) return;
    IPD_List* d = IPD_List_Difference(gref_objs, recorded, IPA_IPD_List_Mem);
    IPD_List* m = IPD_Map_Callee_Summary(d, IPD_Current_Proc, nullptr, 0, IPA_IPD_List_Mem);
    if (!m) return;
    // The mapping may return variables already recorded; recording them again without a region
    // leaf would add the whole object to what may have been one element.
    IPD_List_Remove_All(m, recorded);
    for (IPD_ListCell* c = m->first; c; c = c->next) {
        auto* v = reinterpret_cast<IP_Object*>(c->key);
        if (!IPA_Object_Info_Of(v) || ((v->Flags & IPO_IsArray) != 0) != arrays) continue;
        IPA_Record_Ref(leaf, nullptr, nullptr, v);
    }
}

/* a tree made only to be converted */
void free_tree(ILNode* tree)
{
    // Unlinked first so that no parent keeps a pointer to freed nodes; post-order then frees
    // children before the node that leads to them.
    if (IL_Parent(tree)) IL_DetachNode(tree);
    IL_VisitPostOrder(tree, [](ILNode* n) { IL_FreeNode(n); });
}

} // namespace

void IPA_Check_List_Mem()
{
    // Flushing drops every list in the section, so the summaries call this at their start, before
    // a statement's gref_ lists are in use.
    if (IPA_IPD_List_Mem && GetMemSectionSize(IPA_IPD_List_Mem) > 0x7C00) FlushMemSection(IPA_IPD_List_Mem);
}

namespace {

/* whether the callee can come back to the caller through its calls */
bool reaches(const CG_Node* from, const CG_Node* to, std::unordered_set<const CG_Node*>& seen)
{
    // Equality is tested before the visited check, so a procedure calling itself counts as a cycle
    // at once. The seen set ends the search on cycles that do not pass through the target.
    if (from == to) return true;
    if (!seen.insert(from).second) return false;
    for (const FW_Cell* c = from->callee_edges; c; c = c->next)
        if (const CGEdge* e = FW_Cell_Edge(c); e && e->callee && reaches(e->callee, to, seen)) return true;
    return false;
}

} // namespace

int IPA_Callee_Has_Summary(const CGCallSite* site)
{
    if (!site || !site->edge || !site->edge->callee || site->edge->callee->type != OPT_PROC) return 0;
    /* a callee in a cycle with the caller is summarised no earlier than
     * the caller: its call is taken as one without summary */
    const CG_Node* caller = site->edge->caller;
    std::unordered_set<const CG_Node*> seen;
    // With A calling B, B calling C and C calling A, the site in A for B finds A again from B and
    // gives 0. A site with no caller is not checked and gives 1.
    return !(caller && reaches(site->edge->callee, caller, seen));
}

int IPA_Callee_Is_Analysed(const CFS_NODE* node) { return IPA_Callee_Has_Summary(node->callsite); }

int IPA_Library_Call_Is_Known(const CGCallSite* site)
{
    /* a routine of the compiler's run time touches no variable of the
     * program; a procedure taken for a library one only because nobody
     * defines it may touch any global, unless it is listed as a library
     * procedure */
    if (site->Mil && IL_Kind(site->Mil) == IL_LIB_CALL) return 1;
    const char* name = site->edge && site->edge->callee ? site->edge->callee->name : nullptr;
    for (char** p = FW_COMMON_PART.library_function_list; name && p && *p; ++p)
        if (std::strcmp(*p, name) == 0) return 1;
    return 0;
}

int IPA_Callee_Is_Opaque(const CFS_NODE* node)
{
    const CGCallSite* site = node->callsite;
    if (!site) return 0;
    /* a call site the graph gave no edge calls something nobody summarised */
    if (!site->edge || !site->edge->callee) return 1;
    switch (site->edge->callee->type) {
    case OPT_PROC: return !IPA_Callee_Has_Summary(site);
    case LIB_PROC: return !IPA_Library_Call_Is_Known(site);
    case NO_OPT_PROC:
    case REF_ONLY_PROC:
    case ANONYM_PROC:
    case DUMMY_PROC:
    case FUNC_POINTER:
    case ANONYM_LEAF_PROC: return 1;
    default: fail(__LINE__, "CG NodeType is invalid");
    }
}

int IPA_Arg_Flag_Of_Element(ILNode* leaf)
{
    // Climbs from the leaf to the subscript node and on to the argument node, stepping over one
    // link node at each level if present. Any other shape gives 0; otherwise the answer is bit 5
    // of the argument's word 3.
    ILNode* p = IL_Parent(leaf);
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD) p = IL_Parent(p);
    if (!p || IL_Kind(p) != IL_SUBSCRIPT_INDEX) return 0;
    ILNode* a = IL_Parent(p);
    if (a && IL_Kind(a) == IL_LINK_VARIABLE_CHILD) a = IL_Parent(a);
    if (!a || IL_Kind(a) != IL_ARG) return 0;
    return (IL_Word32(a, 3) >> 5) & 1;
}

void IPA_Record_Ref(ILNode* ref, ILNode* region_leaf, Object* object, void* ip_object)
{
    auto* v = static_cast<IP_Object*>(ip_object);
    if (!v) {
        const RefPoint* p = RP(ref);
        if (!object) object = p ? p->Object : nullptr;
        v = ip_object_of(object);
        if (!v) return;
    }
    // Recorded even when the variable takes no part in the analysis, because record_overlays may
    // find variables related to it that do.
    IPD_List_Insert_Sorted(gref_objs, reinterpret_cast<uintptr_t>(v));
    if (!IPA_Object_Info_Of(v)) return;
    const RefPoint* p = RP(ref);
    const int kind = p ? RP_Kind(p) : REF_UNKNOWN;
    const bool array = v->Flags & IPO_IsArray;
    if (!gref_scalar_only && array) {
        IPD_List_Insert_Sorted(gref_arrays, reinterpret_cast<uintptr_t>(v));
        // An address reference lists the array but adds no region.
        if (kind == REF_ADDRESS) return;
        if (kind != REF_DEFINE && kind != REF_USE && kind != REF_DEFINE_AND_USE) fail(__LINE__, "参照の種類がおかしい");
        rgnset* s = IPA_Ref_To_Rgnset(region_leaf, v);
        ar_hold(s);
        if (kind != REF_USE) ar_adds_to(&gref_wrgns, s);
        /* an update reads the element as well as writing it: leaving the
         * read out would hide a use before the write */
        if (kind != REF_DEFINE) ar_adds_to(&gref_rrgns, s);
        let_go(s);
        return;
    }
    // Reached for an array only when the caller wants scalars alone: it stays in gref_objs for the
    // overlay search but adds nothing else.
    if (array) return;
    IPD_List_Insert_Sorted(gref_scalars, reinterpret_cast<uintptr_t>(v));
    if (kind == REF_DEFINE || kind == REF_DEFINE_AND_USE)
        mrlput(gref_mvars, v);
    else if (kind != REF_USE && kind != REF_ADDRESS)
        fail(__LINE__, "参照の種類がおかしい");
}

void IPA_Collect_Refs_Of_Leaf(ILNode* leaf)
{
    gref_objs = new_list();
    gref_scalars = new_list();
    gref_arrays = new_list();
    const RefPoint* p = RP(leaf);
    if (!p) return;
    bool through_summary = false;
    if (RP_Type(p) == DUMMY_REF) {
        ILNode* call = call_of(leaf);
        CGCallSite* site = call && IPD_Current_Proc ? FW_Find_CallSite(IPD_Current_Proc, call) : nullptr;
        /* an analysed callee's effects come from its summary at the call node */
        through_summary = IPA_Callee_Has_Summary(site);
        if (!through_summary) {
            for (ILNode* r = call && IL_OperandCount(call) >= 3 ? IL_Op(call, 3) : nullptr; r; r = RP(r)->AliasChain) {
                const RefPoint* q = RP(r);
                if (!q) break;
                ILNode* region = nullptr;
                if ((q->RefFlagWord & RF_IsDummyForArg) && q->DummyToArgLink && IPA_Arg_Flag_Of_Element(q->DummyToArgLink))
                    region = q->DummyToArgLink;
                IPA_Record_Ref(r, region, nullptr, nullptr);
            }
            if (!p->Object || p->Object->Kind != OBJ_DUMMY) fail(__LINE__, "ダミー変数の参照テーブルでない");
            const ILNode* true_ref = p->TrueRefPoint ? p->TrueRefPoint : leaf;
            const RefBlock* own_block = RP(true_ref) ? RP(true_ref)->RefBlock : nullptr;
            const BBlock* block = own_block ? own_block->BBlock : nullptr;
            for (auto* rb = block ? static_cast<RefBlock*>(block->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB)
                if (rb->RefBlockFlags & RBF_RefPointIsOmitted) IPA_Record_Ref(leaf, nullptr, rb->Object, nullptr);
        }
    } else {
        IPA_Record_Ref(leaf, leaf, nullptr, nullptr);
        /* an alias stands for its whole object */
        for (ILNode* r = p->AliasChain; r; r = RP(r)->AliasChain)
            if (!(RP(r)->RefFlagWord & RF_IsImplicitRef)) IPA_Record_Ref(r, nullptr, nullptr, nullptr);
    }
    (void)through_summary;
    record_overlays(leaf, gref_arrays, true);
    record_overlays(leaf, gref_scalars, false);
}

void IPA_Stmt_Refs(ILNode* statement, rgnset** written, rgnset** read, reflist** vars, int vars_only)
{
    // With vars_only no region sets are made and written and read are never touched, so the scalar
    // walks can pass null for both.
    if (!vars_only) {
        gref_wrgns = gemptyrgnset;
        gref_rrgns = gemptyrgnset;
        ar_hold(gref_wrgns);
        ar_hold(gref_rrgns);
    }
    gref_mvars = ar_varlist_new();
    gref_scalar_only = vars_only;
    IPA_Walk_Opt_Vars(statement, IPA_Collect_Refs_Of_Leaf);
    if (!vars_only) {
        *written = gref_wrgns;
        *read = gref_rrgns;
        // The references are dropped without freeing, so the caller receives sets it must hold
        // before any call that could let go of them.
        ar_release(gref_wrgns);
        ar_release(gref_rrgns);
    }
    *vars = gref_mvars;
    gref_wrgns = gref_rrgns = nullptr;
    gref_mvars = nullptr;
}

void Summarize_Region(CFS_NODE* node)
{
    IPA_Check_List_Mem();
    rgnset* kill = gemptyrgnset;
    rgnset* use = gemptyrgnset;
    rgnset* reuse = gemptyrgnset;
    ar_hold(kill);
    ar_hold(use);
    ar_hold(reuse);
    // Ends at the node's own first entry rather than at a null link, so entries chained before it
    // are left out.
    for (CFS_STMTLIST* e = last_stmt(node); e; e = e == first_stmt(node) ? nullptr : e->prev) {
        if (!e->il) continue;
        rgnset *w = nullptr, *r = nullptr;
        reflist* vars = nullptr;
        IPA_Stmt_Refs(e->il, &w, &r, &vars, 0);
        ar_hold(w);
        ar_hold(r);
        ar_hold(vars);
        ar_adds_to(&kill, w);
        ar_adds_to(&use, r);
        // Writes come off the exposed reads before this statement's reads go on: for a[i] = a[i] +
        // 1 the later reads of a[i] are covered, yet its own read stays exposed. The other order
        // would erase it.
        ar_diffs_to(&reuse, w);
        ar_adds_to(&reuse, r);
        let_go(w);
        let_go(r);
        reflist* a = assignment_list(e->il);
        if (a != gemptyasgnlist || !empty_list(vars)) {
            // A later a[i] with i = i + 1 here becomes a[i + 1] in the values before this
            // statement. The changed variables go along because one can change without an
            // assignment that could be substituted.
            ar_substs_to(&kill, a, vars);
            ar_substs_to(&use, a, vars);
            ar_substs_to(&reuse, a, vars);
        }
        let_go(a);
        let_go(vars);
    }
    // Nothing is taken off reuse for the globals an unknown callee may write, since it may as well
    // read them first.
    if (node->type == CFS_CALL && IPA_Callee_Is_Opaque(node)) {
        rgnset* g = IPA_All_Global_Arrays();
        ar_hold(g);
        ar_adds_to(&kill, g);
        ar_adds_to(&use, g);
        ar_adds_to(&reuse, g);
        let_go(g);
    }
    rgninf* o = own(node);
    // One set serves as both lrkill and lrmod, and each part lets go of its own reference, so a
    // second one is needed.
    ar_hold(kill);
    store(&o->lrkill, kill);
    store(&o->lrmod, kill);
    store(&o->lruse, use);
    store(&o->lreuse, reuse);
}

exp* IPA_Convert_Update_Step(ILNode* update)
{
    int32_t subtracts = 0;
    ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
    exp* e = step ? IPA_Convert_MIL_Exp(step) : nullptr;
    if (!e || !subtracts) return e;
    // For i = i - 2 the step comes back as 2 with subtracts set, and the normalised product of -1
    // and 2 gives -2. A step that cannot be converted has already returned null.
    exp* n = ar_exp_normal(ar_exp_newbin(T_MUL, 1, ar_exp_newcnst(-1), e));
    return n;
}

void Summarize_Loop_Control(CFS_NODE* node)
{
    CFS_LOOPINFO* li = node->loop_info;
    auto* loop = static_cast<Loop*>(li->loop);
    auto* info = static_cast<IPA_Info*>(li->ipa_info);
    if (!info) fail(__LINE__, "ループ情報未設定");
    if (!loop) {
        /* a structure read back without its unit knows nothing of the
         * loop: it may run any number of times */
        info->wloopflag = 0x80;
        return;
    }
    info->wloopflag = Hopt_IsMultiBlockLoop(loop) ? 0x40 : 0;
    const bool do_form = Hopt_IsDoFormLoop(loop);
    exp* count = nullptr;
    bool constant_positive = false;
    if (do_form) {
        if (Hopt_IsLoopLengthConst(loop)) {
            const int64_t n = Hopt_GetConstLoopLength(loop);
            // A constant length outside 32 bits leaves count null but still settles the sign:
            // 3000000000 iterations store no wloopcnt, yet 0x80 stays clear.
            if (n >= INT32_MIN && n <= INT32_MAX) count = ar_exp_newcnst(static_cast<int32_t>(n));
            constant_positive = n > 0;
        } else if (Hopt_IsSimpleInductionLoop(loop)) {
            ILNode* init = Hopt_GetLoopInitialValue(loop);
            ILNode* tree = init ? Hopt_MakeLoopCountExp(loop, IL_CopyTree(init), 1, 0) : nullptr;
            if (tree) {
                count = IPA_Convert_MIL_Exp(tree);
                free_tree(tree);
            }
        }
    }
    ar_hold(count);
    if (info->wloopcnt) {
        ar_release(info->wloopcnt);
        ar_exp_del0ref(info->wloopcnt);
    }
    info->wloopcnt = count;
    // Here 0x80 marks a loop not proved to run at least once. For a length that is not a positive
    // constant, the sign of the count is accepted as proof only when the parent loop has a record.
    if (!constant_positive) {
        const CFS_LOOPINFO* parent = li->parent;
        const bool positive = parent && parent->ipa_info && ar_biv_sign(count) == 1;
        if (!positive) info->wloopflag = static_cast<uint8_t>(info->wloopflag | 0x80);
    }
    info->wmainbiv = nullptr;
    info->lctlvar = nullptr;
    Object* control = do_form ? Hopt_GetLoopControlVar(loop) : nullptr;
    IP_Object* v = ip_object_of(control);
    if (v && IPA_Object_Info_Of(v)) {
        info->lctlvar = v;
        biv* b = ar_biv_new();
        b->lvvar = v;
        /* the extension takes the limit as the last value the test lets
         * through: i < n gives n - 1 */
        if (ILNode* limit = Hopt_MakeLoopLimitExp(loop, 0)) {
            b->llimit = IPA_Convert_MIL_Exp(limit);
            free_tree(limit);
        }
        if (Hopt_IsSimpleInductionLoop(loop)) b->linit = IPA_Convert_MIL_Exp(Hopt_GetLoopInitialValue(loop));
        ILNode* update = Hopt_GetLoopUpdateStmt(loop);
        b->lstep = update ? IPA_Convert_Update_Step(update) : nullptr;
        ar_hold(b->llimit);
        ar_hold(b->linit);
        ar_hold(b->lstep);
        info->wmainbiv = b;
    }
    if (opt_ip_aflow_use_ineqrgn && (ipa_pass & 0x1c80)) {
        /* the iteration space over the control variable, from the array
         * data flow, so that extension over the loop keeps what the
         * control variable's bounds say */
        auto* old = static_cast<ArrayRegion*>(info->lloopsystem);
        if (!AR_Is_Sentinel(old)) Free_Region_List(old);
        info->lloopsystem = do_form && info->lctlvar ? Make_Region_Of_Loop_Iteration(loop) : AR_UNKNOWN;
    }
}

void Summarize_Vval(CFS_NODE* node)
{
    if (node->type == CFS_CALL && IPA_Callee_Is_Analysed(node)) return;
    if (node->type == CFS_LOOP) Summarize_Loop_Control(node);
    IPA_Check_List_Mem();
    reflist* vval = gemptyasgnlist;
    reflist* mod = gemptyvarlist;
    ar_hold(vval);
    ar_hold(mod);
    for (CFS_STMTLIST* e = last_stmt(node); e; e = e == first_stmt(node) ? nullptr : e->prev) {
        if (!e->il) continue;
        reflist* vars = nullptr;
        IPA_Stmt_Refs(e->il, nullptr, nullptr, &vars, 1);
        ar_hold(vars);
        reflist* a = assignment_list(e->il);
        if (a != gemptyasgnlist || !empty_list(vars)) {
            // Later values are rewritten before this assignment joins them. For x = 1; y = x + 1
            // the list first holds y = x + 1; on reaching x = 1 that value becomes 2, and then x =
            // 1 is added.
            ar_asgn_substs_to(&vval, a, vars);
            // At this point mod names only what later statements change: for x = 1; x = 2 the
            // earlier value is kept out because x is already there. Adding vars first would hide
            // this statement's own assignment.
            if (a != gemptyasgnlist) asgnlist_merge_to(&vval, mod, a);
            ar_varlist_merge(&mod, vars);
        }
        let_go(a);
        let_go(vars);
    }
    if (node->type == CFS_CALL && IPA_Callee_Is_Opaque(node)) {
        reflist* g = IPA_All_Global_Scalars();
        ar_hold(g);
        ar_varlist_merge(&mod, g);
        let_go(g);
    }
    rgninf* o = own(node);
    store(&o->lvval, vval);
    store(&o->lvmod, mod);
}

// Drops by name the entries that assign a variable of v, and by use those whose value depends on
// one. With v = {n}, by_use removes x = n + 1 and by_name removes n = 3.
void ar_asgnlist_drop(reflist** slot, reflist* v, int by_name, int by_use)
{
    reflist* l = *slot;
    ar_listdesc kept;
    for (ar_cell* c = l ? l->lhead : nullptr; c; c = c->next) {
        auto* a = static_cast<asgn*>(c->elem);
        if (by_name && v && ar_list_member(a->lvvar, v->lhead)) continue;
        if (by_use && ar_asgn_variant(a, v)) continue;
        ar_list_append(kept, a);
    }
    reflist* n = ar_remake_reflist(l, TASGN, kept);
    ar_hold(n);
    if (l) let_go(l);
    *slot = n;
}

// Replaces entries of the slot's list by equal ones of b, so that both lists use the same objects;
// what the list says does not change. Both must be sorted by variable address, since they are
// merged in step. With {x = 1, y = 2} against {y = 2, z = 3}, x stays, y comes from b and z is
// passed over.
void ar_asgnlist_share(reflist** slot, reflist* b)
{
    reflist* a = *slot;
    if (!a || !b) return;
    auto same = [](exp* x, exp* y) { return (!x && !y) || (x && y && compare1(x, y) == 0); };
    ar_listdesc taken;
    ar_cell* p = a->lhead;
    ar_cell* q = b->lhead;
    while (p) {
        if (!q) {
            ar_list_append(taken, p->elem);
            p = p->next;
            continue;
        }
        auto* x = static_cast<asgn*>(p->elem);
        auto* y = static_cast<asgn*>(q->elem);
        const intptr_t kx = reinterpret_cast<intptr_t>(x->lvvar), ky = reinterpret_cast<intptr_t>(y->lvvar);
        if (kx < ky) {
            ar_list_append(taken, x);
            p = p->next;
        } else if (kx > ky) {
            q = q->next;
        } else {
            const bool equal = same(x->lvalue, y->lvalue) && same(x->llower, y->llower) && same(x->lupper, y->lupper);
            ar_list_append(taken, equal ? y : x);
            p = p->next;
            q = q->next;
        }
    }
    reflist* n = ar_remake_reflist(b, TASGN, taken);
    // The slot carries no reference, so the old list is freed here if nobody else holds it, and
    // the caller must hold the new one.
    if (n != a) ar_reflist_del0ref(a);
    *slot = n;
}

// Mode 1 ignores entry, starts from nothing and hands the values known after the node to out. Mode
// 0 starts from entry and leaves on each statement entry the values known before it, with one
// reference each.
void Summarize_Subst_Walk(CFS_NODE* node, reflist* entry, reflist** out, int mode)
{
    reflist* cur = mode == 1 ? gemptyasgnlist : entry;
    ar_hold(cur);
    for (CFS_STMTLIST* e = first_stmt(node); e; e = e == last_stmt(node) ? nullptr : e->next) {
        if (mode == 0) {
            ar_hold(cur);
            e->stmt_subst = cur;
        } else {
            e->stmt_subst = nullptr;
        }
        if (!e->il) continue;
        reflist* vars = nullptr;
        IPA_Stmt_Refs(e->il, nullptr, nullptr, &vars, 1);
        ar_hold(vars);
        // Changed variables go before the statement's own assignment is looked at: after x = 5,
        // the statement x = x + 1 loses x = 5, finds no value for x, still depends on x and is
        // thrown away, so nothing is known of x.
        if (cur != gemptyasgnlist && !empty_list(vars)) ar_asgnlist_drop(&cur, vars, 1, 1);
        if (asgn* a = IPA_Get_Scalar_Asgn(e->il)) {
            // Held across the substitution, which may replace the object, then released without
            // freeing, since the next test decides whether it is deleted or joins cur.
            ar_hold(a);
            ar_asgn_subst_to(&a, cur, gemptyvarlist);
            ar_release(a);
            if (a && ar_asgn_variant(a, vars))
                ar_asgn_del0ref(a);
            else if (a)
                ar_asgnlist_put(&cur, a);
        }
        let_go(vars);
    }
    if (mode == 1) {
        ar_release(cur);
        *out = cur;
    } else {
        let_go(cur);
        if (out) *out = nullptr;
    }
}

void Summarize_Forward_Subst(CFS_NODE* node)
{
    if (node->type == CFS_CALL && IPA_Callee_Is_Analysed(node)) return;
    IPA_Check_List_Mem();
    reflist* s = nullptr;
    Summarize_Subst_Walk(node, gemptyasgnlist, &s, 1);
    ar_asgnlist_share(&s, own(node)->lvval);
    ar_hold(s);
    store(&own(node)->lsubst, s);
}

void Summarize_Stmt_Subst(CFS_NODE* node, reflist* entry)
{
    // Keeps entry alive while the walk drops its own reference; the plain release afterwards
    // leaves freeing to the caller, who may still use the list.
    ar_hold(entry);
    Summarize_Subst_Walk(node, entry, nullptr, 0);
    ar_release(entry);
}

// To be run once after each Summarize_Stmt_Subst, as the references it took are given back one for
// one.
void Free_Stmt_Subst(CFS_NODE* node)
{
    for (CFS_STMTLIST* e = first_stmt(node); e; e = e == last_stmt(node) ? nullptr : e->next)
        if (e->stmt_subst) let_go(static_cast<reflist*>(e->stmt_subst));
}

} // namespace ipa
