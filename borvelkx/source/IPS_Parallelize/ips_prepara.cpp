/*
 * The procedure summaries of the interprocedural parallelization (see
 * ips_prepara.h).
 */
#include "IPS_Parallelize/ips_prepara.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_private_common.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_alias.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "Parallelize/par_cost.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_vars.h"

namespace {

// Fills the ParProc of the current procedure with what its callers need to know, and offers the
// tests and object-list helpers used for it. IPS_PrePara publishes the record in
// Current_ParProc_Table, and the steps find it there instead of taking it as an argument. A
// callee's flags, reductions and other references are read through the call graph, so facts pass
// up from callee to caller. A forbidding flag makes the reduction summary needless, while the
// weight is computed in either case. Object lists hold IP_Object addresses as their keys.
constexpr const char* SOURCE = "IPS_Parallelize/ips_prepara";

[[noreturn]] void fail(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

ParProc* proc_of(const CG_Node* n) { return n ? static_cast<ParProc*>(n->ParProcTable) : nullptr; }

/* The record of the procedure being prepared, while IPS_PrePara runs. */
ParProc* Current_ParProc_Table;

ParProc* current_table(int line)
{
    // The step's own line is passed in, so the error names the step that ran outside IPS_PrePara.
    if (!Current_ParProc_Table)
        fail(line, "Current_ParProc_Tableがない");
    return Current_ParProc_Table;
}

/* A search of the trees of the loop's statements, inner loops after the
 * loop's own blocks. */
template <class Hit> bool any_statement(const Loop* loop, Hit&& hit)
{
    for (const BBlockListNode* b = Loop_Blocks(loop); b; b = b->next)
        for (const ILNode* stmt : IL_Stmts(b->block))
            if (hit(stmt))
                return true;
    for (const Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c))
        if (any_statement(c, hit))
            return true;
    return false;
}

template <class Self> bool operands_hit(const ILNode* node, Self&& self)
{
    if (!IL_HasWalkableShape(node))
        fail(__LINE__, "ノードの子供情報がおかしい");
    bool hit = false;
    // The lambda has no way to stop the walk, so once hit is set the remaining children are passed
    // over untested.
    IL_ForEachChild(node, [&](const ILNode* c) {
        if (!hit && c)
            hit = self(c);
    });
    return hit;
}

/* The callee of the CALL has the flag, or is not known: no ParProc, or no
 * call site that names it (a call through a pointer). */
bool callee_has_flag(const ILNode* call, uint32_t flag)
{
    const ParProc* p = proc_of(IPS_CalleeOfCall(call));
    return !p || (p->flags & flag);
}

/* The lowest-numbered successor of the loop's head that lies in the loop;
 * for a scope's root, which has no head, the scope's first block in
 * depth-first order. */
BBlock* entry_block(const Loop* loop)
{
    BBlock* first = nullptr;
    if (!loop->LoopHeader) {
        for (const BBlockListNode* b = Loop_Blocks(loop); b; b = b->next)
            if (b->block->Ext && (!first || b->block->Ext->DFN_No < first->Ext->DFN_No))
                first = b->block;
        return first;
    }
    // Only successors inside the loop count: with successors numbered 7 and 4 inside and 2
    // outside, block 4 is the entry. Null is returned when none qualifies.
    for (const BBlockEdge* e = loop->LoopHeader->HeadSuccList; e; e = e->Next) {
        BBlock* t = e->BBlock_;
        if (t && t->Ext && Hopt_IsBBlockInLoop(t, loop) && (!first || t->Ext->DFN_No < first->Ext->DFN_No))
            first = t;
    }
    return first;
}

const RefBlock* ref_block_in(const Object* o, const BBlock* b)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (rb->BBlock == b)
            return rb;
    return nullptr;
}

// NO means the block writes the object before it can be read, YES that it may be read first, GO_ON
// that the block does not settle it and its successors must be asked.
enum Verdict { NO, YES, GO_ON };

/* What the block's own references say of an exposed use. */
Verdict block_verdict(const Object* object, const BBlock* block)
{
    const RefBlock* rb = ref_block_in(object, block);
    if (!rb)
        return GO_ON;
    // With the references left out of the table the order of reads and writes is unknown, so no
    // answer can be given.
    if (rb->RefBlockFlags & RBF_RefPointIsOmitted)
        fail(__LINE__, "参照テーブルが省略されている");
    // References are taken in chain order and the first decisive one wins: a full definition
    // followed by a use gives NO, a use followed by a definition gives YES.
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const RefPoint* p = RP(r);
        switch (RP_Kind(p)) {
        case REF_DEFINE:
            // Only a TRUE_REF definition ends the search by itself; a definition that is neither
            // this nor a DUMMY_REF decides nothing, as part of the old value may remain.
            if (RP_Type(p) == TRUE_REF)
                return NO;
            if (RP_Type(p) == DUMMY_REF) {
                // A definition through a call is judged by the callee: a call that cannot be
                // identified or examined, or that may read the object, counts as a read; only
                // after that is it asked whether the call kills the old value.
                const ILNode* call = IL_ParentThroughLinks(r);
                if (!call || IL_Kind(call) != IL_CALL || !IPS_CalleeIsOptimizable(call) ||
                    IPS_CallMayReference(object, 4, r))
                    return YES;
                if (IPS_CallMayReference(object, 6, r))
                    return NO;
            }
            break;
        case REF_ADDRESS:
            break;
        case REF_USE:
        case REF_DEFINE_AND_USE:
            return YES;
        default:
            fail(__LINE__, "参照の種類がおかしい");
        }
        if (r == rb->LastRefPoint)
            break;
    }
    return GO_ON;
}

} // namespace

bool IPS_SearchExposedUse(const Object* object, const Loop* loop, BBlock* block)
{
    // Coming back to the loop's head or to a visited block adds no new path within one iteration,
    // so the answer is no.
    if (!block || block == loop->LoopHeader || !block->Ext || !Hopt_IsBBlockInLoop(block, loop) ||
        (block->Ext->BlockFlags & EXT_BB_VISITED))
        return false;
    // Marked before the successors are entered, otherwise a cycle of blocks would recurse without
    // end.
    block->Ext->BlockFlags |= EXT_BB_VISITED;
    switch (block_verdict(object, block)) {
    case NO: return false;
    case YES: return true;
    case GO_ON: break;
    }
    for (const BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (IPS_SearchExposedUse(object, loop, e->BBlock_))
            return true;
    return false;
}

void IPS_FindNoParallelStmt(const Loop* loop)
{
    ParProc* proc = current_table(__LINE__);
    if (any_statement(loop, [](const ILNode* s) { return IPS_IsNoParallelExpr(s); }))
        proc->flags |= ParProc::no_parallel_stmt;
}

void IPS_CheckAllNoParallel(const Loop* loop)
{
    ParProc* proc = current_table(__LINE__);
    if (!loop)
        fail(__LINE__, "LoopがNULL");
    if (any_statement(loop, [](const ILNode* s) { return IPS_IsAllNoParallelExpr(s); }))
        proc->flags |= ParProc::all_no_parallel_stmt;
    // With the option on, SAVE variables do not set the flag here, and IPS_SavedExposedObjects
    // stays as it is.
    if (opt_ips_ignore_save_attr_in_callee)
        return;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        IP_Object* ip = IPD_Get_IP_Object(o, 0);
        // A SAVE variable that may be read before it is written brings in the value left by the
        // previous call, so calls from different iterations would depend on each other.
        if (!ip || !IPS_IsSaveVariable(ip) || !IPS_HasExposedUseInProc(o, loop))
            continue;
        proc->flags |= ParProc::all_no_parallel_stmt;
        if (!proc->IPS_SavedExposedObjects)
            proc->IPS_SavedExposedObjects = IPD_New_List(IPS_ListSection());
        // The object's address is the key; IPS_ListHasObject looks it up with the same cast.
        IPD_List_Insert_Sorted(proc->IPS_SavedExposedObjects, reinterpret_cast<uintptr_t>(ip));
    }
}

void IPS_AddProcWeight(Loop* dummy)
{
    ParProc* proc = current_table(__LINE__);
    Par_ComputeLoopCost(dummy);
    proc->IPS_ProcWeight += Par_LoopInfo(dummy)->granularity;
}

namespace {

IPS_NonReductionRef* overlapping_ref(const ParProc* proc, const IPD_List* set)
{
    for (IPS_NonReductionRef* r = proc->non_reduction_refs; r; r = r->next)
        if (IPS_ListsIntersect(r->objects, set))
            return r;
    return nullptr;
}

IPS_ReductionSummary* overlapping_summary(const ParProc* proc, const IPD_List* set)
{
    for (IPS_ReductionSummary* s = proc->reduction_summaries; s; s = s->next)
        if (IPS_ListsIntersect(s->objects, set))
            return s;
    return nullptr;
}

void push_non_reduction(ParProc* proc, IPD_List* set)
{
    auto* r = static_cast<IPS_NonReductionRef*>(IPS_AllocRecord((int32_t)sizeof(IPS_NonReductionRef)));
    // The entry takes over the list without copying it, so the caller must not change or free it
    // afterwards.
    r->objects = set;
    r->next = proc->non_reduction_refs;
    proc->non_reduction_refs = r;
}

IPS_ReductionSummary* new_summary(IPD_List* set, int32_t kind, bool made)
{
    auto* s = static_cast<IPS_ReductionSummary*>(IPS_AllocRecord((int32_t)sizeof(IPS_ReductionSummary)));
    s->objects = set;
    s->kind = kind;
    s->made = made ? 1u : 0u;
    return s;
}

void unlink_summary(ParProc* proc, IPS_ReductionSummary* e)
{
    // Walking the links instead of the records lets the first summary be removed like any other;
    // the record is emptied only after it has left the chain.
    for (IPS_ReductionSummary** at = &proc->reduction_summaries; *at; at = &(*at)->next)
        if (*at == e) {
            *at = e->next;
            break;
        }
    *e = IPS_ReductionSummary{};
}

IPD_List* copy_list(const IPD_List* a)
{
    IPD_List* l = IPD_New_List(IPS_ListSection());
    for (const IPD_ListCell* c = a ? a->first : nullptr; c; c = c->next)
        IPD_List_Insert_Sorted(l, c->key);
    return l;
}

/* The callees' summaries as this procedure sees them through each call. */
template <class F> void for_each_callee_site(CG_Node* node, F&& f)
{
    // f runs once for each call site, because the same callee may be given different arguments at
    // each; edges without a callee record are passed over.
    for (FW_Cell* c = node->callee_edges; c; c = c->next) {
        auto* edge = static_cast<CGEdge*>(c->value);
        const ParProc* callee = edge ? proc_of(edge->callee) : nullptr;
        if (!callee)
            continue;
        for (FW_Cell* s = edge->callsites; s; s = s->next)
            f(callee, static_cast<CGCallSite*>(s->value));
    }
}

/* A variable of the procedure the reduction test may take. */
bool is_candidate(const Object* o)
{
    return opt_par_reduction && Par_IsPrivatizableObject(o) &&
           (o->Kind == OBJ_SCALAR || o->Kind == OBJ_TEMPORARY || (o->Kind == OBJ_ARRAY && opt_par_reduction_array));
}

/* The object's references in the loop's nest, as the reduction test counts
 * them (each reduction statement reads and writes once). */
int32_t count_refs(const Object* o, const Loop* loop)
{
    int32_t n = 0;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !rb->BBlock->Ext || !Hopt_IsBBlockInLoop(rb->BBlock, loop))
            continue;
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            ++n;
            if (r == rb->LastRefPoint)
                break;
        }
    }
    return n;
}

} // namespace

void IPS_BuildReductionSummary(Loop* dummy)
{
    ParProc* proc = current_table(__LINE__);
    CG_Node* node = IPD_Current_Proc;
    MemSection* section = IPS_ListSection();
    // All callees' other references are gathered before a single reduction is taken: if one callee
    // sums x and another just reads it, the second loop must already see x as a non-reduction,
    // whichever call comes first.
    for_each_callee_site(node, [&](const ParProc* callee, CGCallSite* site) {
        for (const IPS_NonReductionRef* r = callee->non_reduction_refs; r; r = r->next) {
            IPD_List* mapped = IPD_Map_Callee_Summary(r->objects, node, site, 0, section);
            if (mapped && mapped->count && !overlapping_ref(proc, mapped))
                push_non_reduction(proc, mapped);
        }
    });
    for_each_callee_site(node, [&](const ParProc* callee, CGCallSite* site) {
        for (const IPS_ReductionSummary* s = callee->reduction_summaries; s; s = s->next) {
            IPD_List* mapped = IPD_Map_Callee_Summary(s->objects, node, site, 0, section);
            if (!mapped || !mapped->count || overlapping_ref(proc, mapped))
                continue;
            IPS_ReductionSummary* n = new_summary(mapped, s->kind, s->made);
            IPS_MergeReductionSummary(proc, n, overlapping_summary(proc, mapped));
        }
    });
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        IP_Object* ip = IPD_Get_IP_Object(o, 0);
        if (!ip || (o->Symbol && IPS_IsCommonBlockSymbol(o->Symbol)))
            continue;
        IPD_List* S = IPS_NewObjectList(ip);
        if (overlapping_ref(proc, S))
            continue;
        if (!is_candidate(o)) {
            push_non_reduction(proc, S);
            continue;
        }
        IPS_ReductionSummary* R = overlapping_summary(proc, S);
        // A temporary record serves the reduction test: only the object and the reference count
        // are given, and on success var_type is taken as the kind.
        ParVarInfo probe{};
        probe.object = o;
        probe.ref_count = count_refs(o, dummy);
        // An object with an alias is not offered to the test, since it could be touched under
        // another name.
        if (!IPD_Object_Has_Alias(ip) && Par_IsReductionVariable(&probe, dummy)) {
            IPS_MergeReductionSummary(proc, new_summary(S, probe.var_type, true), R);
        } else {
            push_non_reduction(proc, S);
            // A variable that a callee reduces but this procedure uses otherwise is no reduction
            // as a whole, so the summary must go.
            if (R)
                unlink_summary(proc, R);
        }
    }
}

IPD_List* IPS_NewObjectListIn(const IP_Object* object, MemSection* section)
{
    if (!object)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "IP_ObjectがNULL", nullptr);
    if (!section)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "メモリセクションがNULL", nullptr);
    IPD_List* l = IPD_New_List(section);
    IPD_List_Insert_Sorted(l, reinterpret_cast<uintptr_t>(object));
    return l;
}

IPD_List* IPS_NewObjectList(const IP_Object* object) { return IPS_NewObjectListIn(object, IPS_ListSection()); }

bool IPS_ListHasObject(const IP_Object* object, const IPD_List* list)
{
    return list && IPD_List_Member(list, reinterpret_cast<uintptr_t>(object));
}

bool IPS_ObjectMatches(const IP_Object* object, const IP_Object* other, const IPD_List* list, bool by_object)
{
    if (!object)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "IP_ObjectがNULL", nullptr);
    if (!other && !list)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "比較対象がNULL", nullptr);
    return by_object ? object == other : IPS_ListHasObject(object, list);
}

bool IPS_ListsIntersect(const IPD_List* a, const IPD_List* b)
{
    if (!a)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "ipd_list1がNULL", nullptr);
    if (!b)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "ipd_list2がNULL", nullptr);
    for (const IPD_ListCell* c = a->first; c; c = c->next)
        if (IPD_List_Member(b, c->key))
            return true;
    return false;
}

bool IPS_ListsEqual(const IPD_List* a, const IPD_List* b, MemSection* section)
{
    if (!a)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "IPD_List(第1引数)がNULL", nullptr);
    if (!b)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "IPD_List(第2引数)がNULL", nullptr);
    // The smaller list is taken from the larger one, since the other way round a subset would look
    // equal: {1,2} without {1,2,3} is empty, but {1,2,3} without {1,2} leaves {3}.
    const IPD_List* larger = a->count >= b->count ? a : b;
    const IPD_List* smaller = larger == a ? b : a;
    IPD_List* missing = IPD_List_Difference(larger, smaller, section);
    const bool same = missing->count == 0;
    IPD_Free_List(missing);
    return same;
}

void IPS_MergeReductionSummary(ParProc* proc, IPS_ReductionSummary* n, IPS_ReductionSummary* e)
{
    if (!e) {
        n->next = proc->reduction_summaries;
        proc->reduction_summaries = n;
        return;
    }
    if (e->kind == n->kind) {
        // n's objects move into e's list, and n is emptied so that it no longer serves as a
        // summary.
        e->objects = IPD_List_Merge(e->objects, n->objects);
        *n = IPS_ReductionSummary{};
        return;
    }
    // Different kinds cannot be run as one reduction. With {x,y} summed and {y,z} taken as a
    // maximum, all of x, y and z become one non-reduction entry; copies are merged, which leaves
    // the lists of e and n untouched.
    IPD_List* both = IPD_List_Merge(copy_list(e->objects), copy_list(n->objects));
    push_non_reduction(proc, both);
    unlink_summary(proc, e);
    *n = IPS_ReductionSummary{};
}

CG_Node* IPS_CalleeOfCall(const ILNode* call)
{
    if (!call)
        fail(__LINE__, "CALLノードがNULL");
    if (IL_Kind(call) != IL_CALL)
        LogicalError("IPS_Parallelize/ips_parallel_mgr", __LINE__, 1, "CALL/LIB_CALL ノードでない", nullptr);
    if (!IPD_Current_Proc)
        return nullptr;
    CGCallSite* site = FW_Find_CallSite(IPD_Current_Proc, const_cast<ILNode*>(call));
    return site && site->edge ? site->edge->callee : nullptr;
}

bool IPS_IsNoParallelExpr(const ILNode* node)
{
    switch (IL_Kind(node)) {
    case IL_CALL:
        if (callee_has_flag(node, ParProc::no_parallel_stmt))
            return true;
        break;
    case IL_LIB_CALL:
        if (!Par_IsParallelLibCall(node))
            return true;
        break;
    case IL_STRUCT_CONSTRUCT:
        return true;
    default:
        break;
    }
    // A call that does not forbid anything itself may still hold a forbidding one among its
    // arguments, so the operands are searched as well.
    return operands_hit(node, IPS_IsNoParallelExpr);
}

bool IPS_IsAllNoParallelExpr(const ILNode* node)
{
    if (IL_Kind(node) == IL_CALL && callee_has_flag(node, ParProc::all_no_parallel_stmt))
        return true;
    return operands_hit(node, IPS_IsAllNoParallelExpr);
}

bool IPS_HasExposedUseInProc(const Object* object, const Loop* loop)
{
    if (!object)
        fail(__LINE__, "ObjectがNULL");
    if (!loop)
        fail(__LINE__, "ループがNULL");
    // Stale marks would cut off paths; they are cleared again afterwards so that the next search
    // starts without them.
    Par_ClearVisitMarks(loop);
    BBlock* entry = entry_block(loop);
    /* a loop whose entry cannot be found is not known to write first */
    const bool exposed = !entry || IPS_SearchExposedUse(object, loop, entry);
    Par_ClearVisitMarks(loop);
    return exposed;
}

void IPS_PrePara(void)
{
    CG_Node* node = IPD_Current_Proc;
    if (!node)
        fail(__LINE__, "Current CG_Nodeがない");
    ParProc* proc = proc_of(node);
    if (!proc)
        fail(__LINE__, "Current_ParProc_Tableがない");
    Loop* dummy = Cflow_ScopeRootLoop();
    if (!dummy)
        fail(__LINE__, "Dummy Loopがない");
    // Set before the steps, so a weight asked for while this procedure's own is still 0.0, as by a
    // procedure that calls itself, counts as 100.0 in IPS_CalleeWeight.
    proc->prepared_flags |= IPS_ProcIsPrepared;
    Current_ParProc_Table = proc;
    // Reductions matter only for a procedure that may run inside a parallel loop, so either flag
    // ends the work before IPS_BuildReductionSummary.
    if (!(proc->flags & ParProc::no_parallel_stmt)) {
        IPS_FindNoParallelStmt(dummy);
        if (!(proc->flags & ParProc::no_parallel_stmt)) {
            IPS_CheckAllNoParallel(dummy);
            if (!(proc->flags & ParProc::all_no_parallel_stmt))
                IPS_BuildReductionSummary(dummy);
        }
    }
    IPS_AddProcWeight(dummy);
    // Cleared so that a step called on its own later stops with an error instead of writing into
    // this record.
    Current_ParProc_Table = nullptr;
}

double IPS_CalleeWeight(const ILNode* call, int* no_parallel_stmt, int* all_no_parallel_stmt)
{
    if (!call)
        fail(__LINE__, "CALLノードがNULL");
    if (!no_parallel_stmt)
        fail(__LINE__, "no_parallel_stmtがNULL");
    if (!all_no_parallel_stmt)
        fail(__LINE__, "all_no_parallel_stmtがNULL");
    const ParProc* proc = proc_of(IPS_CalleeOfCall(call));
    if (!proc)
        return 100.0;
    // The caller must clear the flag beforehand, since it is only ever set here.
    if (proc->flags & ParProc::no_parallel_stmt)
        *no_parallel_stmt = 1;
    // A weight of 0.0 is replaced only for a prepared procedure; one not yet prepared gives its
    // stored value, even 0.0.
    if ((proc->prepared_flags & IPS_ProcIsPrepared) && proc->IPS_ProcWeight == 0.0)
        return 100.0;
    return proc->IPS_ProcWeight;
}
