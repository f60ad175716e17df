/*
 * The bases of an induction variable, its array groups and their subsets,
 * and the register limit.
 *
 * Every classified use becomes a base with the registers its reduction is
 * estimated to cost.  The element addresses of one array (one base tree, one
 * multiplier) form a group.  The group is sorted with the access evaluated
 * last first, and its head is the access the variable's update follows in
 * the update's own block: the head's pointer is the one whose advance can
 * fold into its access.  Each later access joins the first subset whose head
 * it can reach by a displacement; one that joins none starts a subset of its
 * own, which hosts a pointer only when it runs in every iteration and every
 * other access of it comes first.  A subset that cannot host is merged into
 * the nearest one that can (or into the head's), and its accesses are then
 * addressed through that pointer plus a difference computed before the loop.
 * Each subset that is left becomes one base: one new pointer.  Every new
 * pointer is advanced right after each update of the variable, so it equals
 * its head's address at every point of the loop whichever subset an access
 * ends up in; the division only decides how many pointers there are and how
 * each access reaches its own.
 */
#include "MOPT/REDUC/reduc_groups.h"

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
#include "MOPT/REDUC/reduc_ifconv.h"
#include "MOPT/REDUC/reduc_shift.h"
#include "MOPT/REDUC/reduc_subset.h"
#include "MOPT/REDUC/reduc_uses.h"
#include "MOPT/REDUC/reduction.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/par_const.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducGroups", line, 1, text, nullptr); }

ReducPairLookup pair_lookup;

/* PowerPC models whose loads and stores update their base register; the KX
 * variant of the rules is chosen by reduction_for_kx. */
bool ppc_rules() { return opt_mopt_ppc && !opt_mopt_reduction_for_kx; }

bool same_term(const ReducTerm& a, const ReducTerm& b) { return ReducSameTerm(a, b); }
bool same_other_use(const BasePoint* a, const BasePoint* b) { return ReducSameOtherBase(a, b); }

/* Two element addresses of one group: the same base tree and multiplier,
 * so that one pointer reaches both by a constant (accesses of one array
 * through two different trees stay in groups of their own). */
bool same_group(const BasePoint* a, const BasePoint* b)
{
    return a->B.IsIntConst && b->B.IsIntConst && a->B.Value == b->B.Value && a->C.IsAddrConst == b->C.IsAddrConst
        && IsSameExpressionTree(
            reinterpret_cast<const ILNode*>(a->C.Value), reinterpret_cast<const ILNode*>(b->C.Value));
}

/* The variable whose updates advance v: v itself, or the one it follows. */
const InductionVar* owner_of(const InductionVar* v)
{
    while (v && (v->Flags & IV_FOLLOWS) && v->Secondary) v = v->Secondary;
    return v;
}

/* The one back edge of the loop leaves block b. */
bool single_back_edge_from(const BBlock* b)
{
    const Loop* loop = ReducCurrentLoop;
    return loop->NumOfBackEdge == 1 && loop->BackEdgeList && loop->BackEdgeList->second == b;
}

/* a is evaluated after b; with reduction_for_short_circuit also when b's
 * block does not dominate a's and the loop's one back edge leaves a's. */
bool evaluated_after(const BasePoint* a, const BasePoint* b)
{
    if (IsEvaluatedAfter(a, b)) return true;
    return opt_mopt_reduction_for_short_circuit && a->Block != b->Block && !CflowIsDominator(b->Block, a->Block)
        && single_back_edge_from(a->Block);
}

bool always_or_if_converted(const SubsetElement* e)
{
    if (IsElementAlwaysExecuted(e)) return true;
    return opt_mopt_reduction_expect_if_conv && IsIfConvertibleBlock(e->Base->Block);
}

/* --- the sorted list ----------------------------------------------------------- */

bool sorts_before(const SubsetElement* a, const SubsetElement* b)
{
    if (opt_mopt_offset_is_positive && a->Displacement != b->Displacement) return a->Displacement < b->Displacement;
    return IsElementBefore(a, b);
}

SubsetElement* insert_sorted(SubsetElement* list, SubsetElement* e)
{
    if (!list || sorts_before(e, list)) {
        e->Next = list;
        return e;
    }
    SubsetElement* p = list;
    while (p->Next && !sorts_before(e, p->Next)) p = p->Next;
    e->Next = p->Next;
    p->Next = e;
    return list;
}

/* The subset element of an access of a group: its displacement is the whole
 * constant part of its address (the index's own included); one base tree is
 * one class even where the classes do not name it. */
SubsetElement* group_element(BasePoint* b, const BasePoint* group)
{
    SubsetElement* e = NewSubsetElement(b);
    e->Displacement = (int64_t)b->A.Value;
    if (e->BaseClass == -1) e->BaseClass = reinterpret_cast<intptr_t>(group);
    b->Element = e;
    return e;
}

/* --- the head --------------------------------------------------------------- */

SubsetElement* choose_head(SubsetElement* list, const InductionVar* owner)
{
    const BasePoint* update = owner ? owner->Updates : nullptr;
    if (!update) return nullptr;
    for (const SubsetElement* e = list; e; e = e->Next)
        if (!evaluated_after(update, e->Base)) return nullptr;
    if (opt_mopt_base_need_not_be_always_executed) return list;
    if (!ppc_rules()) {
        if (IsElementAlwaysExecuted(list) && (opt_mopt_try_ma_when_apart || list->Base->Block == update->Block))
            return list;
        return nullptr;
    }
    if (!ReducPostTestBlock()) return nullptr;
    if (!opt_mopt_reduction_make_displacement) return always_or_if_converted(list) ? list : nullptr;
    for (SubsetElement* e = list; e; e = e->Next)
        if (always_or_if_converted(e)) return e;
    return nullptr;
}

/* --- subsets ---------------------------------------------------------------- */

void start_subset(SubsetElement* e, bool host)
{
    e->Head = e;
    e->Tail = e;
    e->NextInSubset = nullptr;
    e->Count = 0;
    e->CanHost = host;
}

void append_to_subset(SubsetElement* head, SubsetElement* e, bool host)
{
    e->Head = head;
    e->NextInSubset = nullptr;
    head->Tail->NextInSubset = e;
    head->Tail = e;
    e->CanHost = host;
}

bool is_subset_head(const SubsetElement* e) { return e->Head == e; }

/* Every access of the subset headed by e stays unreduced in v. */
void leave_subset(InductionVar* v, const SubsetElement* e)
{
    for (const SubsetElement* m = e; m; m = m->NextInSubset) ++v->Unreduced;
}

/* The subset headed by e becomes one base of the group: e's base point
 * heads it, the other accesses are its members. */
BasePoint* make_subset_base(SubsetElement* e, BasePoint* group, int32_t need)
{
    BasePoint* b = e->Base;
    b->GroupHead = group;
    b->RegisterNeed = need;
    b->ListHead = b;
    for (SubsetElement* m = e->NextInSubset; m; m = m->NextInSubset) {
        m->Base->ListHead = b;
        m->Base->GroupHead = group;
        m->Base->Members = b->Members;
        b->Members = m->Base;
    }
    return b;
}

bool is_before_in_list(const SubsetElement* list, const SubsetElement* a, const SubsetElement* b)
{
    for (const SubsetElement* e = list; e; e = e->Next) {
        if (e == a) return true;
        if (e == b) return false;
    }
    return false;
}

/* The head of a subset can host its pointer: it runs in every iteration (or
 * can be if-converted into a block that does) and the subset's other
 * accesses come before it (after it, on the update-form models). */
bool can_host(const SubsetElement* head)
{
    if (!opt_mopt_reduction_expect_if_conv && !IsElementAlwaysExecuted(head)) return false;
    if (opt_mopt_ppc) {
        if (opt_mopt_reduction_for_kx || opt_mopt_reduction_expect_if_conv || opt_mopt_reduction_make_displacement)
            return true;
        for (const SubsetElement* e = head->NextInSubset; e; e = e->NextInSubset) {
            const BasePoint* h = head->Base;
            const BasePoint* o = e->Base;
            bool first;
            if (h->Block == o->Block)
                first = IL_GetStmtHead(h->Expression) == IL_GetStmtHead(o->Expression)
                    ? !(h->Flags & 0x20)
                    : CflowIsStmtBefore(h->Expression, o->Expression) != 0;
            else
                first = CflowIsDominator(h->Block, o->Block)
                    || (CflowIsPostDominator(o->Block, h->Block) && o->Block->Ext->DFN_No > h->Block->Ext->DFN_No);
            if (!first) return false;
        }
        return true;
    }
    if (opt_mopt_reduction_for_kx) return true;
    for (const SubsetElement* e = head->NextInSubset; e; e = e->NextInSubset)
        if (!evaluated_after(head->Base, e->Base)) return false;
    return true;
}

bool displacement_usable(int64_t d, const SubsetElement* e)
{
    const int32_t code = NodeAttrCode(e->Base->Expression);
    return !(opt_mopt_ppc && opt_lilgen_64bit_inst && d % 4 != 0 && IsIntegerAttrCode(code) && AttrByteSize(code) >= 4);
}

/* The hosting subset head nearest to e by displacement, from the group's head
 * up to e in list order, within `limit` (negative: no limit). */
SubsetElement* nearest_host(SubsetElement* head, SubsetElement* e, int64_t limit, bool fall_back_to_head)
{
    if (!head) fail(__LINE__, "先頭の基点エントリが不正。");
    if (e->BaseClass == -1) return head;
    SubsetElement* best = nullptr;
    int64_t best_distance = 0;
    bool reached = false;
    for (SubsetElement* c = head; c; c = c->Next) {
        if (c == e) {
            reached = true;
            break;
        }
        if (!is_subset_head(c) || !c->CanHost || c->BaseClass == -1 || c->BaseClass != e->BaseClass) continue;
        const int64_t d = e->Displacement - c->Displacement;
        const int64_t distance = d < 0 ? -d : d;
        if (limit >= 0 && distance >= limit) continue;
        if (!displacement_usable(d, e)) continue;
        if (!best || distance < best_distance) {
            best = c;
            best_distance = distance;
        }
    }
    if (!reached) fail(__LINE__, "リスト中の基点が見つからない。");
    if (!best && fall_back_to_head && e->Tail == e) return head;
    return best;
}

/* Moves e's whole subset to the end of target's: its accesses are addressed
 * from target's pointer by a computed difference. */
void merge_subset(SubsetElement* target, SubsetElement* e)
{
    for (SubsetElement* m = e; m;) {
        SubsetElement* next = m->NextInSubset;
        append_to_subset(target, m, false);
        ++target->Count;
        m = next;
    }
}

/* The paired-access exchange: a head of a subset scaled by 4 that is the
 * second word of a paired access hands its pointer to the first word, its
 * partner four bytes lower in the same block, when that is the subset's last
 * access there. */
void exchange_for_paired_access(SubsetElement* list, const InductionVar* v)
{
    if (opt_mopt_ppc || opt_mopt_reduction_for_kx || (v->Flags & IV_FOLLOWS) || !pair_lookup) return;
    const BasePoint* u = v->Updates;
    if (!u || u->Next || !u->C.IsIntConst || ((int64_t)u->C.Value & 1)) return;
    for (SubsetElement* h = list; h; h = h->Next) {
        if (!is_subset_head(h)) continue;
        const ILNode* x = h->Base->Expression;
        int32_t first = 0, second = 0;
        if (IL_Kind(x) != IL_SCALE_INDEX || GetIndexScale(x) != 4 || !IsElementAlwaysExecuted(h)
            || !pair_lookup(h->Base, &first, &second) || first != 8 || second != 4)
            continue;
        const bool head_store = (h->Base->Flags & 0x20) != 0;
        SubsetElement* partner = nullptr;
        SubsetElement* latest = nullptr;
        for (SubsetElement* e = h; e; e = e->NextInSubset) {
            if (e->Base->Block != h->Base->Block) continue;
            if (!latest || CflowIsStmtBefore(latest->Base->Expression, e->Base->Expression)) latest = e;
            if (e == h || !e->CanHost || e->Displacement != h->Displacement - 4
                || ((e->Base->Flags & 0x20) != 0) != head_store)
                continue;
            int32_t f = 0, s = 0;
            if (!pair_lookup(e->Base, &f, &s) || f != 8 || s != 0) continue;
            if (!partner || CflowIsStmtBefore(partner->Base->Expression, e->Base->Expression)) partner = e;
        }
        if (!partner || !latest
            || IL_GetStmtHead(latest->Base->Expression) != IL_GetStmtHead(partner->Base->Expression))
            continue;
        /* the head's place keeps the subset's links; the records change over */
        BasePoint* old_head = h->Base;
        BasePoint* new_head = partner->Base;
        const bool one_statement = IL_GetStmtHead(old_head->Expression) == IL_GetStmtHead(new_head->Expression);
        h->Base = new_head;
        partner->Base = old_head;
        new_head->Element = h;
        old_head->Element = partner;
        const int64_t d = h->Displacement;
        h->Displacement = partner->Displacement;
        partner->Displacement = d;
        const intptr_t c = h->BaseClass;
        h->BaseClass = partner->BaseClass;
        partner->BaseClass = c;
        new_head->Flags |= 0x40;
        old_head->Flags |= 0x80;
        if (one_statement) {
            new_head->Flags |= 0x100;
            old_head->Flags |= 0x100;
        }
        partner->CanHost = 1;
        for (SubsetElement* e = h->NextInSubset; e; e = e->NextInSubset)
            if (!IsDisplacementInRange(e->Displacement - h->Displacement, e->Base->Expression)) e->CanHost = 0;
    }
}

/* Registers the group's updates cost: a step that no displacement holds
 * lives in a register. */
int32_t group_need(const InductionVar* owner, const BasePoint* access)
{
    const BasePoint* first = owner->Updates;
    if (!first) return 0;
    bool same = true;
    for (const BasePoint* u = first->Next; u && same; u = u->Next)
        same = u->C.IsIntConst == first->C.IsIntConst && u->C.Value == first->C.Value;
    if (same) return IsStepNotDisplacement(first, access) ? 1 : 0;
    int32_t n = 0;
    for (const BasePoint* u = first; u; u = u->Next)
        if (IsStepNotDisplacement(u, access)) ++n;
    return n;
}

/* Divides the group whose accesses are `members` (its head record `group`)
 * and inserts one base per subset after `group`. */
void divide_group(InductionVar* v, BasePoint* group, BasePoint* members)
{
    const InductionVar* owner = owner_of(v);
    SubsetElement* list = nullptr;
    for (BasePoint* m = members; m; m = m->Members) list = insert_sorted(list, group_element(m, group));
    for (BasePoint* m = members; m;) {
        BasePoint* next = m->Members;
        m->Members = nullptr;
        m = next;
    }
    group->RegisterNeed = group_need(owner, members);

    SubsetElement* head = choose_head(list, owner);
    if (!head) {
        /* equal accesses share one record; each other one is a base of its
         * own where the target reduces it so, else the variable stays */
        for (SubsetElement* e = list; e; e = e->Next) start_subset(e, false);
        for (SubsetElement* e = list; e; e = e->Next) {
            if (!is_subset_head(e)) continue;
            for (SubsetElement* f = e->Next; f; f = f->Next) {
                if (!is_subset_head(f) || !same_term(f->Base->A, e->Base->A) || !same_term(f->Base->B, e->Base->B))
                    continue;
                append_to_subset(e, f, true);
                e->Base->Flags |= f->Base->Flags & 0x8;
            }
        }
        const bool alone = opt_mopt_reduction_make_displacement && (opt_mopt_ppc || opt_mopt_reduction_for_kx);
        for (SubsetElement* e = list; e; e = e->Next) {
            if (!is_subset_head(e)) continue;
            if (!alone && !(e->Base->Flags & 0x8)) {
                v->GivenUp = 1;
                leave_subset(v, e);
                continue;
            }
            BasePoint* b = make_subset_base(e, group, 1);
            b->Next = group->Next;
            group->Next = b;
        }
        return;
    }

    /* 1. before the head: subsets that cannot host; the head's own can */
    for (SubsetElement* e = list; e != head; e = e->Next) start_subset(e, false);
    start_subset(head, true);
    /* 2. the later accesses join the first hosting subset they reach */
    SubsetElement* last_host = head;
    for (SubsetElement* e = head->Next; e; e = e->Next) {
        SubsetElement* joined = nullptr;
        for (SubsetElement* s = head; s != e && !joined; s = s->Next)
            if (is_subset_head(s) && s->CanHost && CanShareBase(s, e)) joined = s;
        if (joined) {
            append_to_subset(joined, e, true);
            continue;
        }
        start_subset(e, always_or_if_converted(e));
        if (e->CanHost) last_host = e;
    }
    /* 3. subsets that cannot host go to one that can, by displacement */
    if (opt_mopt_reduction_make_displacement) {
        for (SubsetElement* e = list; e; e = e->Next) {
            if (!is_subset_head(e) || e->CanHost) continue;
            SubsetElement* target = nullptr;
            bool past_last = false;
            for (SubsetElement* s = head; s && !target && !past_last; s = s->Next) {
                if (s != e && is_subset_head(s) && s->CanHost && CanShareBase(s, e)) target = s;
                past_last = s == last_host;
            }
            if (target) {
                for (SubsetElement* m = e; m;) {
                    SubsetElement* next = m->NextInSubset;
                    append_to_subset(target, m, true);
                    m->Base->Flags |= 0x400;
                    m = next;
                }
                target->Base->Flags |= 0x400;
                continue;
            }
            const bool before_head = is_before_in_list(list, e, head);
            for (SubsetElement* m = e; m;) {
                SubsetElement* next = m->NextInSubset;
                append_to_subset(head, m, false);
                if (before_head) m->Base->Flags |= 0x400;
                m = next;
            }
            ++head->Count;
            if (before_head) head->Base->Flags |= 0x400;
        }
    }
    /* 4. counts: one for each subset that hosts its pointer */
    ++head->Count;
    for (SubsetElement* e = list; e; e = e->Next) {
        if (e == head || !is_subset_head(e)) continue;
        if (e->CanHost && can_host(e)) {
            ++e->Count;
        } else {
            e->Count = 0;
            e->CanHost = 0;
        }
    }
    /* 5. the subsets that cannot host join the nearest that can */
    for (SubsetElement* e = list; e; e = e->Next) {
        if (e == head || !is_subset_head(e) || e->CanHost) continue;
        SubsetElement* target = nearest_host(head, e, -1, true);
        merge_subset(target ? target : head, e);
    }
    if (opt_mopt_join_base_subset) {
        for (SubsetElement* e = list; e; e = e->Next) {
            if (e == head || !is_subset_head(e) || !e->CanHost) continue;
            bool single_place = true;
            for (const SubsetElement* m = e; m && single_place; m = m->NextInSubset)
                single_place = m->BaseClass != -1 && m->Displacement == e->Displacement;
            if (!single_place) continue;
            if (SubsetElement* target = nearest_host(head, e, 0x2000, false)) merge_subset(target, e);
        }
    }
    /* 6. */
    if (opt_mopt_exchange_base_for_load_store_twice) exchange_for_paired_access(list, v);
    /* 7. one base per subset */
    for (SubsetElement* e = list; e; e = e->Next) {
        if (!is_subset_head(e)) continue;
        if (!e->CanHost) fail(__LINE__, "基点の情報が不正。");
        if (v->GivenUp && !SubsetHasIntegerStore(e)) {
            leave_subset(v, e);
            continue;
        }
        e->Base->Members = nullptr;
        BasePoint* b = make_subset_base(e, group, e->Count);
        if (ppc_rules()) b->Flags |= 0x200;
        b->Next = group->Next;
        group->Next = b;
    }
}

/* The register need of a base other than an element address. */
int32_t other_need(const InductionVar* v, const BasePoint* b)
{
    if (b->Kind == BP_COMPARE) return b->C.IsIntConst ? 0 : 1;
    int32_t need = (b->Flags & 0x6) ? 2 : 1;
    if (b->Kind == BP_QUADRATIC) ++need;
    const InductionVar* owner = owner_of(v);
    for (const BasePoint* u = owner->Updates; u; u = u->Next)
        if (!u->C.IsIntConst || !b->B.IsIntConst) ++need;
    return need;
}

int32_t covered_references(const BasePoint* b)
{
    int32_t n = 1;
    for (const BasePoint* m = b->Members; m; m = m->Members) ++n;
    return n;
}

bool precedes(const BasePoint* a, const BasePoint* b)
{
    if ((a->Kind == BP_QUADRATIC) != (b->Kind == BP_QUADRATIC)) return a->Kind == BP_QUADRATIC;
    return covered_references(a) >= covered_references(b);
}

} // namespace

void ReducSetPairLookup(ReducPairLookup lookup) { pair_lookup = lookup; }

BasePoint* ReducTakeUsesInLoopOrder(InductionVar* iv)
{
    /* the uses are newest first */
    BasePoint* ordered = nullptr;
    for (BasePoint *u = iv->Uses, *next = nullptr; u; u = next) {
        next = u->Next;
        u->Next = ordered;
        ordered = u;
    }
    iv->Uses = nullptr;
    return ordered;
}

void ReducJoinBase(BasePoint* head, BasePoint* u)
{
    u->GroupHead = head;
    u->ListHead = head;
    u->Members = head->Members;
    head->Members = u;
}

bool ReducSameTerm(const ReducTerm& a, const ReducTerm& b)
{
    if (a.IsIntConst || b.IsIntConst) return a.IsIntConst && b.IsIntConst && a.Value == b.Value;
    return IsSameExpressionTree(reinterpret_cast<const ILNode*>(a.Value), reinterpret_cast<const ILNode*>(b.Value));
}

bool ReducSameOtherBase(const BasePoint* a, const BasePoint* b)
{
    if (a->Kind != b->Kind) return false;
    if (a->Kind == BP_QUADRATIC || a->Kind == BP_CONVERSION || a->Kind == BP_SUM) return IsSameOtherUse(a, b);
    /* an unsigned product never shares a variable with a signed one */
    return ReducSameTerm(a->B, b->B) && (a->Kind != BP_LINEAR || ReducSameLinearType(a, b));
}

int32_t ReducRegisterNeed(const BasePoint* base) { return base->RegisterNeed; }

bool ReducIsMergedMember(const BasePoint* member) { return member->Element && !member->Element->CanHost; }

BasePoint* ReducFormBases(InductionVar* iv, int32_t counted)
{
    BasePoint* ordered = ReducTakeUsesInLoopOrder(iv);

    BasePoint* list = nullptr;
    BasePoint* tail = nullptr;
    auto append = [&](BasePoint* b) {
        b->Next = nullptr;
        if (tail)
            tail->Next = b;
        else
            list = b;
        tail = b;
    };
    /* the groups: each group record's Members chain holds its accesses,
     * newest first */
    for (BasePoint *u = ordered, *next = nullptr; u; u = next) {
        next = u->Next;
        u->Next = nullptr;
        u->Element = nullptr;
        if (u->Kind == BP_ARRAY) {
            if ((u->Flags & 0x20) && IsIntegerAttrCode(NodeAttrCode(u->Expression))
                && AttrByteSize(NodeAttrCode(u->Expression)) <= 4)
                u->Flags |= 0x8;
            BasePoint* group = nullptr;
            for (BasePoint* g = list; g && !group; g = g->Next)
                if (g->Kind == BP_GROUP && same_group(g->Members, u)) group = g;
            if (!group) {
                group = ReducNewBasePoint(BP_GROUP);
                group->Expression = u->Expression;
                group->Block = u->Block;
                group->Use = u->Use;
                append(group);
            }
            u->Members = group->Members;
            group->Members = u;
            continue;
        }
        if (u->Kind != BP_QUADRATIC && u->Kind != BP_LINEAR && u->Kind != BP_CONVERSION && u->Kind != BP_SUM)
            fail(__LINE__, "");
        BasePoint* same = nullptr;
        for (BasePoint* h = list; h && !same; h = h->Next)
            if (h->Kind != BP_GROUP && same_other_use(h, u)) same = h;
        if (same) {
            ReducJoinBase(same, u);
            continue;
        }
        u->GroupHead = u;
        u->ListHead = u;
        u->Members = nullptr;
        u->RegisterNeed = other_need(iv, u);
        append(u);
    }
    for (BasePoint* g = list; g; g = g->Next) {
        if (g->Kind != BP_GROUP) continue;
        BasePoint* members = g->Members;
        g->Members = nullptr;
        divide_group(iv, g, members);
    }

    /* the register limit */
    if (counted > opt_mopt_max_count_of_gr_for_reduc) {
        for (BasePoint* b = list; b; b = b->Next)
            if (b->Kind != BP_GROUP) iv->Unreduced += covered_references(b);
        iv->GivenUp = 1;
        iv->Uses = nullptr;
        return nullptr;
    }
    int32_t sum = 0;
    BasePoint* bases = nullptr;
    tail = nullptr;
    for (BasePoint *b = list, *next = nullptr; b; b = next) {
        next = b->Next;
        sum += b->RegisterNeed;
        if (b->Kind == BP_GROUP) continue;
        b->Next = nullptr;
        if (tail)
            tail->Next = b;
        else
            bases = b;
        tail = b;
    }
    if (bases && counted + sum > opt_mopt_max_count_of_gr_for_reduc) {
        /* the first base stays; each later one goes before the first it
         * precedes */
        BasePoint* rest = bases->Next;
        bases->Next = nullptr;
        for (BasePoint *b = rest, *next = nullptr; b; b = next) {
            next = b->Next;
            BasePoint** at = &bases;
            while (*at && !precedes(b, *at)) at = &(*at)->Next;
            b->Next = *at;
            *at = b;
        }
    }
    iv->Uses = bases;
    return bases;
}

bool ReducRewriteMemberByDifference(BasePoint* member, Object* pointer, int64_t difference)
{
    ILNode* x = member->Expression;
    const int64_t scale = IL_Kind(x) == IL_SCALE_INDEX ? GetIndexScale(x) : 1;
    if (scale <= 0 || difference % scale != 0 || !IL_Op(x, 1) || !IL_Op(x, 2)) return false;
    ReducTouchTree(x);
    /* the difference, once before the loop; marked so that it is not
     * propagated back into the address as a constant */
    ILNode* def = GetPreheaderTemp(Par_MakeIntConstNode(difference / scale, ATTR_SIGNED_INT_4));
    RP(def)->RefFlagWord |= RF_OptimizerMark;
    Object* delta = RP(def)->Object;
    ReducTouchObject(delta);
    ILNode* base = IL_Op(x, 1);
    ILNode* index = IL_Op(x, 2);
    ILNode* p = ReducNewUse(pointer);
    IL_SwapNodes(base, p);
    ReducDiscardTree(base);
    ILNode* d = ReducNewUse(delta);
    IL_SwapNodes(index, d);
    ReducDiscardTree(index);
    IL_SetWord32(x, IL_WORD_BYTE, 0);
    Register_RefPoints_Of_Tree(p);
    Register_RefPoints_Of_Tree(d);
    for (const ReducListCell* c = IndexedAddressList; c; c = c->Next)
        if (c->Item == x) {
            RemoveIndexedAddress(x);
            break;
        }
    return true;
}

bool ReducArrayReductionSuspended(const BasePoint* base, const Loop* loop)
{
    return base && base->Kind == BP_ARRAY && opt_mopt_permit_to_suspend_reduction_for_array &&
           Hopt_IsArrayReductionSuspended(loop);
}

namespace {

bool on_indexed_address_list(const ILNode* x)
{
    for (const ReducListCell* c = IndexedAddressList; c; c = c->Next)
        if (c->Item == x)
            return true;
    return false;
}

void fold_back_access(ILNode* x)
{
    if (!x || (IL_Kind(x) != IL_BYTE_INDEX && IL_Kind(x) != IL_SCALE_INDEX))
        fail(__LINE__, "対象のノード(BYTE_INDEX)ではない。");
    ILNode* base = IL_Op(x, 1);
    ILNode* index = IL_Op(x, 2);
    /* a scaled index has no byte sum to fold into its base */
    if (IL_Kind(x) == IL_SCALE_INDEX || !base || !index)
        return;
    IL_DetachNode(base);
    IL_DetachNode(index);
    TypePair type{0, 0};
    type.TypeCode = (uint32_t)Attr_FromAttrCode(&type.Attribute, DecideResultType(base, index));
    if (NodeAttrCode(base) == ATTR_POINTER)
        type.TypeCode |= TYPECODE_IS_POINTER;
    ILNode* sum = ReducBinary(IL_ADD, type, base, index);
    IL_SetOp(x, 1, sum);
    IL_SetParent(sum, x);
    Register_RefPoints_Of_Tree(x);
    if (on_indexed_address_list(x))
        RemoveIndexedAddress(x);
}

} // namespace

void ReducFoldBackArrayBase(BasePoint* base)
{
    for (BasePoint* m = base; m; m = m->Members)
        for (BasePoint* s = m; s; s = s->SameValue)
            fold_back_access(s->Expression);
}
