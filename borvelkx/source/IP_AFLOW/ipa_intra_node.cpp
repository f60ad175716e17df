/*
 * The passes that combine the nodes' own effects over a procedure's
 * control-flow structure.  Effects and values go backward (a node's
 * accumulated record says what happens from its start to the end of its
 * region: the procedure, one loop body or one condensed path), known values
 * go forward; a loop node stands for its whole loop, summarised from its
 * body's record by extending it over the iterations, and a condensed path
 * is summarised once and applied where its edge is crossed.
 */
#include "IP_AFLOW/ipa_intra_node.h"

#include <unordered_set>
#include <vector>

#include "BackMain/function_record.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ipa_callmap.h"
#include "IP_AFLOW/ipa_extend.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_AFLOW/ipa_subst.h"
#include "IP_FRAME/fw_cfs.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace ipa {

namespace {

// Does not return, so a caller may go on to use a pointer it has just tested without a branch for
// the null case, as loop_end does.
[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_Intra_Node", line, 1, text, nullptr); }

template <typename T> void let_go(T* o);
// Gives up one reference. The release comes first, so that the del0ref step sees the count without
// this holder.
template <> void let_go(rgnset* s)
{
    ar_release(s);
    ar_rgnset_del0ref(s);
}
template <> void let_go(reflist* l)
{
    ar_release(l);
    ar_reflist_del0ref(l);
}
/* a held slot takes the new object and lets go of the old one */
template <typename T> void set(T** slot, T* o)
{
    // The new object is held before the old one is let go: when both are the same object, or the
    // new one is reachable only through the old, the other order could drop the last reference
    // before the slot has its own.
    ar_hold(o);
    T* old = *slot;
    *slot = o;
    if (old) let_go(old);
}

rgninf* own(const CFS_NODE* n) { return static_cast<rgninf*>(n->own_rgninf); }
rgninf* acc(const CFS_NODE* n) { return static_cast<rgninf*>(n->acc_rgninf); }
// Null for a node without loop_info, and for a loop whose IPA_Info has not been set by
// IPA_Init_Node_Info or has been unlinked by IPA_Free_Node_Info.
IPA_Info* info_of(const CFS_NODE* loop) { return loop->loop_info ? static_cast<IPA_Info*>(loop->loop_info->ipa_info) : nullptr; }

/* The accumulated record at one end of a loop's body and the loop's own
 * information; a loop reached without either is a broken walk. */
struct LoopEnd {
    rgninf* body;
    IPA_Info* info;
};
// The caller picks the end by direction: loop_entry for a backward pass, whose record there covers
// the whole iteration, and loop_exit for a forward one.
LoopEnd loop_end(const CFS_NODE* loop, const CFS_NODE* end)
{
    rgninf* b = end ? acc(end) : nullptr;
    if (!b) fail(__LINE__, "リージョン情報未設定");
    IPA_Info* i = info_of(loop);
    if (!i) fail(__LINE__, "ループ情報未設定");
    return {b, i};
}
// Null for an edge without a condensed path, and also for a path not summarised yet. Accepts a
// null edge, since forward passes hand it e->opposite.
rgninf* path_of(const CFS_NODELIST* e) { return e && e->HeadCFSNode ? static_cast<rgninf*>(e->path_rgninf) : nullptr; }

bool analysed_call_in(const CFS_NODE* n, uint32_t modes)
{
    // One common bit of ipa_pass and the mask is enough. The value passes ask with 0x1E80 and the
    // region pass with 0x1A80, so under bit 0x400 alone a call's values are mapped but its regions
    // are not.
    return n->type == CFS_CALL && IPA_Callee_Is_Analysed(n) && (static_cast<uint32_t>(ipa_pass) & modes);
}

/* the four region sets of a record, in order */
rgnset** region_part(rgninf* r, int i)
{
    // The order is relied on by index: the kinds table in IPA_Accumulate_Regions runs parallel to
    // it. lrlive is left out because IPA_Accumulate_Live handles it separately.
    rgnset** parts[] = {&r->lrkill, &r->lrmod, &r->lruse, &r->lreuse};
    return parts[i];
}

/* the record's parts other than the one kept go, then its shell */
void free_shell_keeping(rgninf* r, rgnset** const* kept, int count)
{
    rgnset** sets[] = {&r->lrkill, &r->lrmod, &r->lruse, &r->lreuse, &r->lrlive};
    for (rgnset** s : sets) {
        bool keep = false;
        for (int i = 0; i < count; ++i) keep = keep || kept[i] == s;
        // A kept set is not released, only its slot is cleared: the caller has already copied the
        // pointer, and the reference moves along with it.
        if (!keep && *s) let_go(*s);
        *s = nullptr;
    }
    for (reflist** l : {&r->lvval, &r->lvmod, &r->lsubst}) {
        if (*l) let_go(*l);
        *l = nullptr;
    }
    ar_rgninf_free_shell(r);
}

void substs_in_place(rgninf* r, reflist* a, reflist* v)
{
    // With nothing to put in and nothing modified the sets would stay as they are, so the four
    // substitutions are saved.
    if ((!a || a->wcount == 0) && (!v || v->wcount == 0)) return;
    for (int i = 0; i < 4; ++i) set(region_part(r, i), ar_substs(*region_part(r, i), a, v));
}

/* the values and modified variables carried backward over an earlier
 * record (its values earlier, its modified variables) */
void compose_values(reflist** v, reflist** m, const rgninf* earlier)
{
    set(v, ar_asgn_substs(*v, earlier->lvval, earlier->lvmod));
    set(v, ar_asgnlist_merge(*v, *m, earlier->lvval));
    // The modified variables join last, because the merge above must see those of the later part
    // alone. For a later x = y + 1 after an earlier y = 3, the first step gives x = 4 and the
    // merge then brings in y = 3.
    ar_varlist_merge(m, earlier->lvmod);
}

/* the values at the end of a later part, given those at its start */
reflist* forward_over(reflist* later_subst, reflist* later_mod, reflist* incoming, bool drop_self)
{
    reflist* w = nullptr;
    set(&w, ar_asgn_substs(later_subst, incoming, gemptyvarlist));
    // Done before the merge, so that only the later part's own values are dropped here and the
    // incoming ones are not examined.
    if (drop_self) IPA_Drop_Self_Asgns(&w);
    set(&w, ar_asgnlist_merge(w, later_mod, incoming));
    // The result goes back without a reference of its own but is not disposed of; the caller has
    // to hold it, or store it with set, before letting go of anything it may share.
    ar_release(w);
    return w;
}

/* the walks of a path keep the loops of the node being summarised apart */
struct ChainScope {
    // The member initialiser runs before the constructor body, so the outer chain is saved before
    // the head is cleared. IPA_Init_Node_Info then links the path's loops into a chain of their
    // own.
    IPA_Info* saved = IPA_Info_Chain;
    ChainScope() { IPA_Info_Chain = nullptr; }
    ~ChainScope()
    {
        for (IPA_Info* i = IPA_Info_Chain; i;) {
            // The link is read before the deletion, which takes the element and its lnext away.
            IPA_Info* next = i->lnext;
            ar_ipainfo_del(i);
            i = next;
        }
        IPA_Info_Chain = saved;
    }
};

/* the edges a constant branch never takes: their paths do not count at
 * the merges */
std::unordered_set<const CFS_NODELIST*>* dead_edges;
// The set is created with the first dead edge, so a null pointer means that no edge is dead.
bool dead(const CFS_NODELIST* e) { return dead_edges && dead_edges->count(e); }

const ILNode* last_statement(const CFS_NODE* n)
{
    const CFS_STMTLIST* s = n->part ? n->part->last_stmt : nullptr;
    const ILNode* il = s ? s->il : nullptr;
    // A statement head is only a wrapper; the statement itself is its operand 1. The result is
    // null for a node without statements.
    return il && IL_Kind(il) == IL_STMT_HEAD ? IL_Op(il, 1) : il;
}

void mark_dead_edges(const CFS_NODE* node)
{
    // Only a node with exactly two successors is considered, so a constant multiway branch keeps
    // its edges.
    if (!node->succ || !node->succ->next || node->succ->next->next) return;
    int32_t truth = 0;
    const BBlock* b = FW_CFS_Node_BBlock(node);
    if (!b || !Hopt_GetConstantIfValue(last_statement(node), &truth)) return;
    // A positive truth selects the taken edge and anything else the other one. With truth 1, the
    // edges leading to the EDGE_NOT_TAKEN block are marked dead.
    const BBlock* taken = Hopt_GetSuccOfEdgeKind(b, truth > 0 ? EDGE_TAKEN : EDGE_NOT_TAKEN);
    const BBlock* other = Hopt_GetSuccOfEdgeKind(b, truth > 0 ? EDGE_NOT_TAKEN : EDGE_TAKEN);
    // When both ways lead to the same block, neither can be ruled out by its target, so nothing is
    // marked.
    if (!taken || !other || taken == other) return;
    for (const CFS_NODELIST* e = node->succ; e; e = e->next) {
        // Edges are matched by target block; a target without a block gives null, which never
        // equals other, and its edge stays alive.
        const BBlock* to = e->CFSNode ? FW_CFS_Node_BBlock(e->CFSNode) : nullptr;
        if (to != other || to == taken) continue;
        if (!dead_edges) dead_edges = new std::unordered_set<const CFS_NODELIST*>;
        dead_edges->insert(e);
        // Backward passes test successor edges and forward passes predecessor edges, so both
        // halves of the edge have to be in the set.
        if (e->opposite) dead_edges->insert(e->opposite);
    }
}

} // namespace

// The set is keyed by address, so entries must go before the edges do; otherwise an unrelated edge
// later placed at the same address would count as dead.
void IPA_Forget_Dead_Edges(const CFS_NODE* node)
{
    if (!dead_edges) return;
    for (const CFS_NODELIST* e = node->succ; e; e = e->next) {
        dead_edges->erase(e);
        // A null opposite is harmless, as null is never inserted.
        dead_edges->erase(e->opposite);
    }
}

namespace {

// The order of the walks matters: records must exist before anything is stored, and the backward
// values come before the forward ones because IPA_Accumulate_Subst reads the lvmod that
// IPA_Accumulate_Values leaves in a loop's or call's own record. The nodes must have no records on
// entry, or IPA_Init_Node_Info fails, so callers free them when done.
void path_scalar_steps(CFS_NODE* h, CFS_NODE* t)
{
    IPA_Walk_CFS_Rev_Post(t, IPA_Init_Node_Info);
    IPA_Walk_CFS_Rev_Post(t, Summarize_Vval);
    IPA_Walk_CFS_Rev_Post(t, IPA_Accumulate_Values);
    IPA_Walk_CFS_Fwd_Post(h, Summarize_Forward_Subst);
    IPA_Walk_CFS_Fwd_Post(h, IPA_Accumulate_Subst);
}

} // namespace

/* ---- walks ------------------------------------------------------------ */

void IPA_Walk_CFS_Fwd_Post(CFS_NODE* first, IPA_Node_Pass pass)
{
    // The body goes before its loop node, since the loop's summary is made from the body's
    // finished records. Nested loops are reached by recursion.
    for (CFS_NODE* n = first; n; n = n->dfn_next) {
        if (n->type == CFS_LOOP && n->loop_entry) IPA_Walk_CFS_Fwd_Post(n->loop_entry, pass);
        pass(n);
    }
}

void IPA_Walk_CFS_Rev_Post(CFS_NODE* last, IPA_Node_Pass pass)
{
    // Mirror of the forward walk: it starts from the last node and enters a body at loop_exit, so
    // a node's successors in the list are done before the node.
    for (CFS_NODE* n = last; n; n = n->dfn_prev) {
        if (n->type == CFS_LOOP && n->loop_exit) IPA_Walk_CFS_Rev_Post(n->loop_exit, pass);
        pass(n);
    }
}

void IPA_Walk_CFS_Fwd_Pre(CFS_NODE* first, IPA_Node_Pass pass)
{
    // The loop node goes before its body, for passes that hand something inward, as
    // IPA_Propagate_Context_Subst does with the context it stores at loop_entry.
    for (CFS_NODE* n = first; n; n = n->dfn_next) {
        pass(n);
        if (n->type == CFS_LOOP && n->loop_entry) IPA_Walk_CFS_Fwd_Pre(n->loop_entry, pass);
    }
}

void IPA_Walk_CFS_Rev_Pre(CFS_NODE* last, IPA_Node_Pass pass)
{
    // The order needed when a loop sets up the end of its body first, as IPA_Accumulate_Live does
    // with the live set at loop_exit.
    for (CFS_NODE* n = last; n; n = n->dfn_prev) {
        pass(n);
        if (n->type == CFS_LOOP && n->loop_exit) IPA_Walk_CFS_Rev_Pre(n->loop_exit, pass);
    }
}

void IPA_Walk_CFS_Edges(CFS_NODE* last, IPA_Edge_Pass pass)
{
    // Takes successor edges only, so an edge is not met a second time through its target's
    // predecessor list.
    for (CFS_NODE* n = last; n; n = n->dfn_prev) {
        for (CFS_NODELIST* e = n->succ; e; e = e->next) pass(e);
        if (n->type == CFS_LOOP && n->loop_exit) IPA_Walk_CFS_Edges(n->loop_exit, pass);
    }
}

/* ---- node records --------------------------------------------------------- */

void IPA_Init_Node_Info(CFS_NODE* node)
{
    // Overwriting existing records would lose them, so a second initialisation without
    // IPA_Free_Node_Info in between is an error.
    if (node->own_rgninf || node->acc_rgninf) fail(__LINE__, "設定済み");
    node->own_rgninf = ar_rgninf_init();
    node->acc_rgninf = ar_rgninf_init();
    // Marking happens here so that the dead edges are known before the first merge over this
    // node's edges.
    mark_dead_edges(node);
    if (node->type != CFS_LOOP) return;
    CFS_LOOPINFO* li = node->loop_info;
    if (li->ipa_info) fail(__LINE__, "設定済み");
    IPA_Info* i = ar_ipainfo_new();
    i->lloop = li;
    i->wline = li->loop ? Hopt_LoopSourceLine(static_cast<const Loop*>(li->loop)) : 0;
    li->ipa_info = i;
    // The chain, not the node, is how the loop information is found again for deletion;
    // IPA_Free_Node_Info only clears the node's pointer to it.
    i->lnext = IPA_Info_Chain;
    IPA_Info_Chain = i;
    i->lrgninf1 = ar_rgninf_init();
}

void IPA_Free_Node_Info(CFS_NODE* node)
{
    ar_rgninf_del(own(node));
    ar_rgninf_del(acc(node));
    node->own_rgninf = node->acc_rgninf = nullptr;
    // Needs the successor list intact, so it has to run before the graph's edges are taken down.
    IPA_Forget_Dead_Edges(node);
    if (node->type == CFS_LOOP && node->loop_info) node->loop_info->ipa_info = nullptr;
}

/* ---- values, backward --------------------------------------------------------- */

void IPA_Accumulate_Values(CFS_NODE* node)
{
    // Fills the own record of a loop or call, joins the accumulated values of the successors and
    // carries them back over the own record. It therefore needs a reverse walk with bodies first:
    // successors and loop_entry must already be accumulated.
    rgninf* o = own(node);
    if (node->type == CFS_LOOP) {
        auto [b, i] = loop_end(node, node->loop_entry);
        set(&i->lrgninf1->lvval, b->lvval);
        set(&i->lrgninf1->lvmod, b->lvmod);
        // Reads the iteration's values from lrgninf1, so it must follow the two copies above.
        IPA_Find_Other_Bivs(node);
        // Can replace wloopcnt and wextmode, so it comes before the loop's values are extended.
        if (i->wloopflag & 0x40) IPA_Adjust_Loop_Count(node);
        set(&o->lvval, ar_asgn_extends(b->lvval, node, 0, b->lvmod, 0));
        set(&o->lvmod, b->lvmod);
        // Added to the one-iteration record only after the extension, so the loop's own lvval is
        // made from the body's values without this update.
        if (i->wloopflag & 0x40) IPA_Add_Main_Biv_Update(node);
    } else if (analysed_call_in(node, 0x1E80)) {
        rgninf* callee = IPA_Callee_Summary(node);
        set(&o->lvval, IPA_Map_Callee_Asgn_List(callee ? callee->lvval : nullptr, node->callsite));
        set(&o->lvmod, IPA_Map_Callee_Var_List(callee ? callee->lvmod : nullptr, node->callsite));
    }
    reflist* v = nullptr;
    reflist* m = nullptr;
    // At the end of the region the record's present contents are the starting point. The
    // references move to v and m, and the slots are cleared so that the release further down does
    // not drop them a second time.
    if (!node->succ) {
        v = acc(node)->lvval;
        m = acc(node)->lvmod;
        acc(node)->lvval = acc(node)->lvmod = nullptr;
    }
    bool first = true;
    for (CFS_NODELIST* e = node->succ; e; e = e->next) {
        if (dead(e)) continue;
        rgninf* s = acc(e->CFSNode);
        reflist* sv = nullptr;
        reflist* sm = nullptr;
        set(&sv, s->lvval);
        set(&sm, s->lvmod);
        if (rgninf* p = path_of(e)) compose_values(&sv, &sm, p);
        // The first live edge supplies the start of the join and its references move into v and m;
        // from the second one on, the lists are merged in and then let go.
        if (first) {
            first = false;
            v = sv;
            m = sm;
            continue;
        }
        ar_asgnlist_join_to(&v, sv);
        ar_varlist_merge(&m, sm);
        let_go(sv);
        let_go(sm);
    }
    compose_values(&v, &m, o);
    if (acc(node)->lvval) let_go(acc(node)->lvval);
    if (acc(node)->lvmod) let_go(acc(node)->lvmod);
    acc(node)->lvval = v;
    acc(node)->lvmod = m;
}

/* ---- values, forward --------------------------------------------------------- */

void IPA_Accumulate_Subst(CFS_NODE* node)
{
    rgninf* o = own(node);
    if (node->type == CFS_LOOP) {
        // Going forward, the record at the body's exit covers the whole iteration, where the
        // backward pass used the one at its entry.
        auto [b, i] = loop_end(node, node->loop_exit);
        set(&i->lrgninf1->lsubst, b->lsubst);
        // The extended values are used twice, merged into the loop's lvval and stored as its
        // lsubst, so x keeps a reference of its own until both are done.
        reflist* x = nullptr;
        set(&x, ar_asgn_extends(b->lsubst, node, 0, o->lvmod, 0));
        set(&o->lvval, ar_asgnlist_merge(o->lvval, gemptyvarlist, x));
        set(&o->lsubst, x);
        let_go(x);
    } else if (analysed_call_in(node, 0x1E80)) {
        rgninf* callee = IPA_Callee_Summary(node);
        set(&o->lsubst, IPA_Map_Callee_Asgn_List(callee ? callee->lsubst : nullptr, node->callsite));
    }
    reflist* in = nullptr;
    if (!node->pred) {
        in = acc(node)->lsubst;
        acc(node)->lsubst = nullptr;
    }
    bool first = true;
    for (CFS_NODELIST* e = node->pred; e; e = e->next) {
        if (dead(e)) continue;
        reflist* v = nullptr;
        set(&v, acc(e->CFSNode)->lsubst);
        // A condensed path's record hangs on the successor half of an edge, so from a predecessor
        // edge it is found through opposite.
        if (rgninf* p = path_of(e->opposite)) {
            ar_asgnlist_drop(&v, p->lvmod, 1, 1);
            set(&v, forward_over(p->lsubst, gemptyvarlist, v, false));
        }
        if (first) {
            first = false;
            in = v;
            continue;
        }
        ar_asgnlist_join_to(&in, v);
        let_go(v);
    }
    ar_asgnlist_drop(&in, o->lvmod, 1, 1);
    reflist* out = forward_over(o->lsubst, gemptyvarlist, in, false);
    // forward_over returns an unheld list that may share with in, so out is held before in is let
    // go.
    ar_hold(out);
    let_go(in);
    if (acc(node)->lsubst) let_go(acc(node)->lsubst);
    acc(node)->lsubst = out;
}

void IPA_Propagate_Context_Subst(CFS_NODE* node)
{
    // Turns the relative values of IPA_Accumulate_Subst into ones that hold in the context. On
    // return the own lsubst describes the end of the node and acc's lsubst its start. Predecessors
    // must be done first, because their own lsubst is read as the context at their end.
    rgninf* o = own(node);
    reflist* in = nullptr;
    // A node without predecessors starts from what its accumulated record holds: the list a loop
    // node stored for its entry, or the one IPA_Summarize_Path_Region put at the path's head.
    if (!node->pred) set(&in, acc(node)->lsubst);
    bool first = true;
    for (CFS_NODELIST* e = node->pred; e; e = e->next) {
        if (dead(e)) continue;
        reflist* v = nullptr;
        set(&v, own(e->CFSNode)->lsubst);
        if (rgninf* p = path_of(e->opposite)) {
            ar_asgnlist_drop(&v, p->lvmod, 0, 1);
            set(&v, forward_over(p->lsubst, p->lvmod, v, true));
        }
        if (first) {
            first = false;
            in = v;
            continue;
        }
        ar_asgnlist_join_to(&in, v);
        let_go(v);
    }
    if (node->pred) set(&acc(node)->lsubst, in);
    ar_asgnlist_drop(&in, o->lvmod, 1, 1);
    // The body receives the context only after the drop by the loop's modified variables: a later
    // iteration may start with other values of them than the first one did.
    if (node->type == CFS_LOOP && node->loop_entry && acc(node->loop_entry)) set(&acc(node->loop_entry)->lsubst, in);
    ar_asgnlist_drop(&in, o->lvmod, 0, 1);
    reflist* out = forward_over(o->lsubst, o->lvmod, in, true);
    set(&o->lsubst, out);
    let_go(in);
}

/* ---- regions ------------------------------------------------------------ */

void IPA_Accumulate_Regions(CFS_NODE* node)
{
    // Builds the own regions of a loop or call, puts the context's values into them and sequences
    // them before the joined regions of the successors. Successors and loop bodies must be
    // accumulated already, and acc's lsubst must hold the values at the node's start.
    rgninf* o = own(node);
    if (node->type == CFS_LOOP) {
        IPA_Info* i = info_of(node);
        if (!i) fail(__LINE__, "ループ情報未設定");
        rgninf* b = node->loop_entry ? acc(node->loop_entry) : nullptr;
        if (!b) fail(__LINE__, "リージョン情報未設定");
        rgninf* one = i->lrgninf1;
        for (int k = 0; k < 4; ++k) set(region_part(one, k), *region_part(b, k));
        set(&one->lrlive, b->lrlive);
        ar_rgninf_loop(one, node, o);
        ar_rgninf_del(i->lrgninfall);
        // Copied before the context is substituted further down, so lrgninfall keeps the loop's
        // regions without those values.
        i->lrgninfall = ar_rgninf_copy(o);
        ar_rgninf_del(i->lrgninfprev);
        rgninf* prev = ar_rgninf_new0();
        set(&prev->lrkill, ar_extends(one->lrkill, node, 1, one->lvmod, 1));
        set(&prev->lrmod, ar_extends(one->lrmod, node, 1, one->lvmod, 1));
        set(&prev->lruse, ar_extends(one->lruse, node, 1, one->lvmod, 1));
        set(&prev->lreuse, o->lreuse);
        set(&prev->lrlive, o->lrlive);
        i->lrgninfprev = prev;
    } else if (analysed_call_in(node, 0x1A80)) {
        rgninf* callee = IPA_Callee_Summary(node);
        // One kind per index of region_part: lrkill 6, lrmod 2, lruse 4, lreuse 7. A change of
        // that order has to be made here too.
        static const int kinds[] = {6, 2, 4, 7};
        for (int k = 0; k < 4; ++k)
            set(region_part(o, k),
                IPA_Map_Callee_Rgnset(callee ? *region_part(callee, k) : nullptr, node->callsite, kinds[k]));
    }
    substs_in_place(o, acc(node)->lsubst, gemptyvarlist);
    rgninf* a = nullptr;
    if (!node->succ) {
        a = ar_rgninf_copy(acc(node));
        for (int k = 0; k < 4; ++k) {
            let_go(*region_part(acc(node), k));
            *region_part(acc(node), k) = nullptr;
        }
    }
    for (CFS_NODELIST* e = node->succ; e; e = e->next) {
        if (dead(e)) continue;
        rgninf* p = path_of(e);
        // The later part is the first argument and the earlier one the second: the path is crossed
        // before the successor is reached. The same holds for the node's own record below.
        rgninf* r = p ? ar_rgninf_seq(acc(e->CFSNode), p) : ar_rgninf_copy(acc(e->CFSNode));
        if (!a) {
            a = r;
            continue;
        }
        rgninf* j = ar_rgninf_join(a, r);
        ar_rgninf_del(a);
        ar_rgninf_del(r);
        a = j;
    }
    rgninf* x = ar_rgninf_seq(a, o);
    ar_rgninf_del(a);
    rgnset** moved[4];
    for (int k = 0; k < 4; ++k) {
        rgnset** to = region_part(acc(node), k);
        if (*to) let_go(*to);
        *to = *region_part(x, k);
        // Remembers the slots whose sets have moved into the accumulated record, so that freeing x
        // clears them without releasing the sets.
        moved[k] = region_part(x, k);
    }
    free_shell_keeping(x, moved, 4);
    if (node->type == CFS_LOOP) {
        IPA_Info* i = info_of(node);
        // lcompexit is present only if IPA_Adjust_Loop_Count found a matching variable. Its exit
        // values are put in after the sequencing, so they reach the regions after the loop as well
        // as the loop's own.
        if ((i->wloopflag & 0x40) && i->lcompexit) substs_in_place(acc(node), i->lcompexit, gemptyvarlist);
    }
}

void IPA_Accumulate_Live(CFS_NODE* node)
{
    rgninf* l = nullptr;
    if (!node->succ) {
        // The live set already stored at a region's end is the starting point; for a loop body
        // that is the one its loop node stored at loop_exit.
        l = ar_rgninf_copy(acc(node));
        if (acc(node)->lrlive) let_go(acc(node)->lrlive);
        acc(node)->lrlive = nullptr;
    }
    for (CFS_NODELIST* e = node->succ; e; e = e->next) {
        if (dead(e)) continue;
        rgninf* p = path_of(e);
        rgninf* r = p ? ar_rgninf_live_before(acc(e->CFSNode), p) : ar_rgninf_copy(acc(e->CFSNode));
        if (!l) {
            l = r;
            continue;
        }
        // Joins into l itself, unlike ar_rgninf_join in the region pass, so only r is deleted.
        ar_rgninf_live_join(l, r);
        ar_rgninf_del(r);
    }
    if (!l->lrlive) set(&l->lrlive, gemptyrgnset);
    if (node->type == CFS_LOOP) {
        // What is live at the end of an iteration is what is live after the loop plus the loop's
        // own lreuse, since a next iteration may still read that. It must be stored before the
        // body is visited, so this pass needs a walk that takes the loop node first.
        if (node->loop_exit && acc(node->loop_exit)) set(&acc(node->loop_exit)->lrlive, ar_adds(l->lrlive, own(node)->lreuse));
        if (IPA_Info* i = info_of(node); i && i->lrgninfall) set(&i->lrgninfall->lrlive, l->lrlive);
    }
    rgninf* x = ar_rgninf_live_before(l, own(node));
    ar_rgninf_del(l);
    if (acc(node)->lrlive) let_go(acc(node)->lrlive);
    acc(node)->lrlive = x->lrlive;
    rgnset** kept[] = {&x->lrlive};
    free_shell_keeping(x, kept, 1);
}

void IPA_Clear_Live_Of_Endless_Loops(CFS_NODE* node)
{
    // A node without successors that is neither kind of virtual exit has to be a loop that is
    // never left; nothing follows it, so its live set becomes the empty one.
    if (node->succ || node->type == CFS_VIRTUAL_EXIT || node->type == CFS_LOOP_VIRTUAL_EXIT) return;
    if (node->type != CFS_LOOP)
        LogicalError("IP_AFLOW/IPA_mgr", __LINE__, 1, "無限ループのCFSノードでない", nullptr);
    set(&acc(node)->lrlive, gemptyrgnset);
}

/* ---- condensed paths ---------------------------------------------------------- */

void IPA_Summarize_Path_Scalar(CFS_NODELIST* edge)
{
    CFS_NODE* h = edge->HeadCFSNode;
    CFS_NODE* t = edge->TailCFSNode;
    if (!h || !t) return;
    ChainScope chain;
    path_scalar_steps(h, t);
    rgninf* s = ar_rgninf_init();
    // Backward results for the whole path stand at its head and forward ones at its tail. Swapping
    // them into the new record keeps them out of reach of the freeing walk at the end.
    std::swap(s->lvval, acc(h)->lvval);
    std::swap(s->lvmod, acc(h)->lvmod);
    std::swap(s->lsubst, acc(t)->lsubst);
    ar_rgninf_del(static_cast<rgninf*>(edge->path_rgninf));
    edge->path_rgninf = s;
    // Leaves the nodes without records, as IPA_Summarize_Path_Region initialises the same nodes
    // again.
    IPA_Walk_CFS_Rev_Post(t, IPA_Free_Node_Info);
}

void IPA_Summarize_Path_Region(CFS_NODELIST* edge)
{
    CFS_NODE* h = edge->HeadCFSNode;
    CFS_NODE* t = edge->TailCFSNode;
    if (!h || !t) return;
    ChainScope chain;
    // The scalar summary has freed its node records, so the values are worked out once more for
    // the region passes to use.
    path_scalar_steps(h, t);
    /* the path starts with the context at the end of its edge's source */
    if (CFS_NODE* source = edge->node_pred; source && own(source)) set(&acc(h)->lsubst, own(source)->lsubst);
    IPA_Walk_CFS_Fwd_Pre(h, IPA_Propagate_Context_Subst);
    IPA_Walk_CFS_Rev_Post(t, Summarize_Region);
    IPA_Walk_CFS_Rev_Post(t, IPA_Accumulate_Regions);
    // An existing record is kept because it carries the path's scalar lists; only its four region
    // sets are exchanged.
    rgninf* p = static_cast<rgninf*>(edge->path_rgninf);
    if (!p) {
        p = ar_rgninf_init();
        edge->path_rgninf = p;
    }
    // Any earlier region sets of the path end up in the head's record and go with it in the walk
    // that follows.
    for (int k = 0; k < 4; ++k) std::swap(*region_part(p, k), *region_part(acc(h), k));
    IPA_Walk_CFS_Rev_Post(t, IPA_Free_Node_Info);
}

/* ---- loops ------------------------------------------------------------------ */

int IPA_Get_Biv_Step(asgn* a, void* var, exp** step)
{
    *step = nullptr;
    // Recognises a value of the form var + rest and returns 1 with the rest as step. For i = i + 2
    // the step is the term 2, for i = i + 2 + n a new sum of 2 and n; i = 2*i + 1 gives 0, as no
    // term is i with coefficient 1. The step comes back unheld.
    if (a->wkind != 0) return 0;
    exp* v = a->lvalue;
    if (!v || v->tcode != T_ADDN || v->wcoef != 1) return 0;
    bool found = false;
    ar_listdesc rest;
    for (ar_cell* c = v->lexplist; c; c = c->next) {
        auto* t = static_cast<exp*>(c->elem);
        if (t->tcode == T_ID && t->lvdictp == var && t->wcoef == 1) {
            found = true;
            continue;
        }
        ar_list_append(rest, t);
    }
    // Without a term for the variable the value is no increment, and with nothing left over there
    // is no step.
    if (!found || rest.count == 0) {
        ar_list_free(rest.lhead);
        return 0;
    }
    /* a term that names the variable again is no constant stride */
    for (ar_cell* c = rest.lhead; c; c = c->next)
        if (ar_exp_include_id(static_cast<exp*>(c->elem), var)) {
            ar_list_free(rest.lhead);
            return 0;
        }
    if (rest.count == 1) {
        *step = static_cast<exp*>(rest.lhead->elem);
        // Frees the list built here; the step still points at the term it held.
        ar_list_free(rest.lhead);
    } else {
        *step = ar_exp_newnary(T_ADDN, 1, rest);
    }
    return 1;
}

void IPA_Find_Other_Bivs(CFS_NODE* loop)
{
    IPA_Info* i = info_of(loop);
    void* main = i->wmainbiv ? i->wmainbiv->lvvar : nullptr;
    biv* list = nullptr;
    reflist* vals = i->lrgninf1->lvval;
    for (ar_cell* c = vals ? vals->lhead : nullptr; c; c = c->next) {
        auto* a = static_cast<asgn*>(c->elem);
        if (a->lvvar == main) continue;
        exp* s = nullptr;
        // A step counts only if nothing the iteration modifies appears in it; otherwise the
        // variable would not advance evenly.
        if (IPA_Get_Biv_Step(a, a->lvvar, &s) && ar_invchk(s, i->lrgninf1->lvmod)) {
            biv* b = ar_biv_new();
            b->lvvar = a->lvvar;
            b->lstep = s;
            ar_hold(s);
            b->lnext = list;
            list = b;
        } else if (s) {
            // A step that was recognised but varies is given back, since a sum made by
            // IPA_Get_Biv_Step has no holder yet.
            ar_exp_del0ref(s);
        }
    }
    i->wothrbiv = list;
}

void IPA_Adjust_Loop_Count(CFS_NODE* loop)
{
    IPA_Info* i = info_of(loop);
    biv* b = i->wmainbiv;
    if (!b || !b->linit || !b->lstep) return;
    exp* main_id = ar_exp_newid(1, b->lvvar);
    ar_hold(main_id);
    asgn* found = nullptr;
    reflist* vals = i->lrgninf1->lvval;
    for (ar_cell* c = vals ? vals->lhead : nullptr; c && !found; c = c->next) {
        auto* a = static_cast<asgn*>(c->elem);
        // Looks for another variable whose value after an iteration is the main induction variable
        // plus a constant; the first such assignment is taken.
        if (a->lvvar != b->lvvar && a->wkind == 0 && a->lvalue && ar_exp_cnstdiff_chk(a->lvalue, main_id)) found = a;
    }
    if (!found) {
        ar_release(main_id);
        ar_exp_del0ref(main_id);
        return;
    }
    reflist* one = ar_reflist_new1(TASGN, found);
    ar_hold(one);
    // The single assignment is extended over the loop by itself, which gives the found variable's
    // value at the exit for lcompexit.
    reflist* exit = ar_asgn_extends(one, loop, 0, i->lrgninf1->lvmod, 0);
    ar_hold(exit);
    let_go(one);
    if (i->lcompexit) let_go(i->lcompexit);
    i->lcompexit = exit;
    const int32_t d = ar_exp_cnstdiff(found->lvalue, main_id);
    ar_release(main_id);
    ar_exp_del0ref(main_id);
    exp* u = ar_exp_newid(1, found->lvvar);
    // With u the found variable and d its distance from the main one, the quotient built is (u - d
    // - linit + 1) / lstep. For linit 1, lstep 1, d 1 and u 6 that is (6 - 1 - 1 + 1) / 1 = 5.
    exp* span = ar_exp_newbin(T_SUB, 1, ar_exp_newbin(T_SUB, 1, u, ar_exp_newcnst(d)), b->linit);
    exp* count = ar_exp_inverse(ar_exp_renormal(ar_exp_newbin(T_DIV, 1, ar_exp_newbin(T_ADD, 1, span, ar_exp_newcnst(1)), b->lstep)));
    ar_hold(count);
    if (i->wloopcnt) {
        ar_release(i->wloopcnt);
        ar_exp_del0ref(i->wloopcnt);
    }
    i->wloopcnt = count;
    // Set only together with the new count; the early returns leave both as they were.
    i->wextmode = 2;
}

void IPA_Add_Main_Biv_Update(CFS_NODE* loop)
{
    IPA_Info* i = info_of(loop);
    biv* b = i->wmainbiv;
    if (!b || !b->lstep) return;
    // The main variable's value after one iteration, its name plus the step. If it cannot be
    // brought to normal form, the list stays unchanged.
    exp* next = ar_exp_renormal(ar_exp_newbin(T_ADD, 1, ar_exp_newid(1, b->lvvar), b->lstep));
    if (!next) return;
    reflist* l = nullptr;
    set(&l, i->lrgninf1->lvval);
    ar_asgnlist_put(&l, ar_asgn_new(0, b->lvvar, next, nullptr, nullptr));
    set(&i->lrgninf1->lvval, l);
    let_go(l);
}

void IPA_Drop_Self_Asgns(reflist** slot)
{
    reflist* vars = ar_varlist_new();
    ar_hold(vars);
    for (ar_cell* c = *slot ? (*slot)->lhead : nullptr; c; c = c->next) {
        auto* a = static_cast<asgn*>(c->elem);
        // After x = x + 1 the name x means the new value, so an expression in the old one cannot
        // be carried forward. Assignments of kind 1 go as well.
        if (a->wkind == 1 || ar_asgn_include_id(a, a->lvvar)) mrlput(vars, a->lvvar);
    }
    // The variables are collected first and dropped together, so the list is not changed while it
    // is being walked.
    if (vars->wcount) ar_asgnlist_drop(slot, vars, 1, 1);
    let_go(vars);
}

} // namespace ipa
