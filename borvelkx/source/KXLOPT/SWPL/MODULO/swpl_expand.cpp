/*
 * Expansion of a modulo schedule into prologue, kernel and epilogue
 * schedules.  Every node at cycle c of the schedule (II rows) is copied once
 * for each stage iteration k from 1 - SC to EC - 1, to cycle II * k + c; the
 * copies before the kernel's first cycle make the prologue, those of the
 * next EC * II cycles the kernel, the rest the epilogue, where a copy whose
 * result nobody reads any more is left out.  Each copy refers to its own
 * iteration's variables through the rename table, and an induction step of
 * a variable with per-iteration copies advances by EC increments.
 */
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"

#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag.h"
#include "KXLOPT/SWPL/MODULO/swpl_dag_build.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_prefetch_marks.h"
#include "KXLOPT/SWPL/MODULO/swpl_schedule.h"
#include "KXLOPT/SWPL/MODULO/swpl_split_dep.h"
#include "KXLOPT/SWPL/MODULO/swpl_varinfo.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"

// Turns one modulo schedule into three flat ones. Expand_ModuloSchedule builds the tables and runs
// over the stage iterations, Expand_PlaceNode picks the target schedule by the copy's cycle, and
// Expand_CopyNode clones the node, scales its induction step and renames its variables. This
// context is how the current position (stage iteration, node being copied, schedule) is shared
// without passing it as arguments. It is valid only during an expansion and is emptied on both
// ways out.
ExpandContext Expand_Context = {nullptr, nullptr, 0, 0, nullptr};

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// Gives null for a null node, a node that is no reference, or one without a reference point, so
// callers can compare objects without checks of their own.
Object* objectOf(const ILNode* n) { return n && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr; }

bool isVariableOf(const ILNode* n, const Object* o) { return n && SwplLil_IsVariableLeaf(n) && objectOf(n) == o; }

// Without the mb option a flow flag alone forbids scaling the step; with it, only flow and anti
// together do. An entry with just VI_FLOW is thus refused in the first case and accepted in the
// second.
bool flagsAllowIncrement(const VarInfoTable* info)
{
    if (!opt_lopt_support_mb) return !(info->flags & VI_FLOW);
    return !(info->flags & VI_FLOW) || !(info->flags & VI_ANTI);
}

VarInfoTable* Expand_FindIncrementEntry(DAGNode* node, VarRenameTable* R)
{
    ILNode* stmt = node->stmt;
    // Entries are matched by statement pointer, so the node must be the original: a copy has a
    // statement of its own and would not be found.
    for (VarInfoTable* e = R->varInfo; stmt && e; e = e->next)
        if (e->incStmt == stmt && e->oldInc && e->newInc && flagsAllowIncrement(e)) return e;
    return nullptr;
}

// Replaces the step operand of an assignment that updates its own destination. If newInc is 8, i =
// i + 4 becomes i = i + 8. An assignment of another form is left alone and reported with false.
bool replaceIncrementIn(ILNode* assign, const ILNode* newInc)
{
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN) return false;
    ILNode* s = IL_Op(assign, 2);
    const int32_t k = s ? IL_Kind(s) : 0;
    if (k != IL_INT_ADD && k != IL_INT_SUB && k != IL_FLOAT_ADD && k != IL_FLOAT_SUB) return false;
    const Object* o = objectOf(IL_Op(assign, 1));
    ILNode* old = nullptr;
    if (isVariableOf(IL_Op(s, 1), o)) old = IL_Op(s, 2);
    else if (isVariableOf(IL_Op(s, 2), o)) old = IL_Op(s, 1);
    if (!old) return false;
    // A fresh copy is used each time, since the table's expression serves further copies. After
    // the swap the old operand is out of the tree and can be freed.
    ILNode* fresh = SwplLil_CopyAsUse(newInc);
    IL_SwapNodes(old, fresh);
    IL_FreeTree(old);
    return true;
}

void Expand_ReplaceIncrement(ILNode* stmt, const ILNode* newInc)
{
    ILNode* e = stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt;
    bool replaced = false;
    if (e && IL_Kind(e) == IL_COMBINE) {
        // The call stands left of the || so that it runs for each element, even after an earlier
        // one matched.
        for (ILNode* x : IL_Elements(e)) replaced = replaceIncrementIn(x, newInc) || replaced;
    } else {
        replaced = replaceIncrementIn(e, newInc);
    }
    // An entry promised an induction step here; finding none would leave this copy advancing by
    // the wrong amount, so it is fatal.
    if (!replaced) fail("not induction statement");
}

void Expand_ScaleInductionIncrement(DAGNode* node, DAGNode* c, VarRenameTable* R)
{
    if (VarInfoTable* e = Expand_FindIncrementEntry(node, R)) Expand_ReplaceIncrement(c->stmt, e->newInc);
}

/* No array-index information is kept on the low-level references: nothing
 * to bring up to date in a copy. */
void Expand_UpdateArrayInfo(ILNode* stmt) { (void)stmt; }

bool Expand_StmtStores(const ILNode* stmt)
{
    const ILNode* e = stmt && IL_Kind(stmt) == IL_LIL_STMT_HEAD ? IL_Op(stmt, 1) : stmt;
    if (!e) return false;
    switch (IL_Kind(e)) {
    case IL_LIL_ASSIGN: return IL_Op(e, 1) && IL_Kind(IL_Op(e, 1)) == IL_STORE;
    // A conditional counts as a store if the statement it guards is one; a plain branch has no
    // such operand or does not store.
    case IL_CONDITIONAL: return IL_Op(e, 3) && Expand_StmtStores(IL_Op(e, 3));
    case IL_COMBINE:
        for (const ILNode* x : IL_Elements(e))
            if (Expand_StmtStores(x)) return true;
        return false;
    default: return false;
    }
}

/* A variable whose inter-iteration flow was split into a temporary is read
 * through that temporary by the next iteration: the epilogue must keep its
 * definition even where nothing after the loop reads it. */
bool Expand_IsSplitVariable(const ILNode* leaf, SplitDependenceRecord* split)
{
    const Object* o = objectOf(leaf);
    bool found = false;
    for (int32_t i = 0; o && split && split->nodes && i < BAG_Size(split->nodes) && !found; ++i) {
        const auto* node = static_cast<const NodeDepInfo*>(BAG_At(split->nodes, i));
        for (int32_t j = 0; node->Vars && j < BAG_Size(node->Vars) && !found; ++j) {
            const auto* v = static_cast<const VarDepInfo*>(BAG_At(node->Vars, j));
            // Both names match, the split variable and its temporary, because the epilogue may
            // define either.
            found = objectOf(v->Var) == o || (v->Temp && objectOf(v->Temp) == o);
        }
    }
    if (opt_lopt_modulo_schedule_split_inter_iteration_flow_dependence_trace_level > 5) {
        FILE* f = Swpl_Dump();
        std::fprintf(f, "; ");
        LIL_DumpOperation(f, leaf);
        std::fprintf(f, " is %s", found ? "splitted.\n" : "not splitted.\n");
    }
    return found;
}

void dumpNode(const char* label, const DAGNode* n)
{
    std::fprintf(Swpl_Dump(), "%s", label);
    DAGNode_Dump(Swpl_Dump(), n);
}

void place(Schedule* target, int32_t t, DAGNode* c, const char* which, const char* error, bool noResource = false)
{
    // A refused node is fatal: leaving it out would drop an operation from the pipelined loop.
    if (noResource ? Schedule_AddNodeNoResource(target, t, c) : Schedule_AddNode(target, t, c)) return;
    if (opt_lopt_dump_modulo_expand) {
        std::fprintf(Swpl_Dump(), "Schedule error at CYCLE = %d\n", t);
        dumpNode("Node: ", c);
        std::fprintf(Swpl_Dump(), "Current %s ", which);
        Schedule_Print(Swpl_Dump(), target);
    }
    fail(error);
}

/* Whether the requests of kernel copies are dropped as each copy is placed. */
bool dropsRequestsAtPlacement()
{
    // If only the last of these options is off, Expand_ModuloSchedule removes the redundant
    // requests in one pass over the finished kernel instead.
    return opt_lopt_prefetch && opt_lopt_modulo_schedule_remove_redundant_access_method &&
           opt_lopt_modulo_schedule_remove_redundunt_access_method_at_modulo_expansion;
}

void Expand_PlaceNode(Loop* loop, DAG* dag, Schedule* S, int32_t II, int32_t EC, int32_t SC, DAGNode* node, int32_t k,
                      Schedule* P, Schedule* K, Schedule* E, const ExpandRanges& r, VarRenameTable* R, int32_t step,
                      SplitDependenceRecord* split, VirtualPrefetchTable* prefetches, int32_t* prefetchCounter,
                      VarInfoTable* info)
{
    (void)S;
    (void)SC;
    // With II 4, SC 3, EC 2 and direction 'D', the kernel is cycles 0 to 7. A node at cycle 5 gets
    // copies for k = -2 to 1 at cycles -3, 1, 5 and 9: one in the prologue, two in the kernel and
    // one in the epilogue. The kernel is EC * II cycles wide, so each node has EC cycles in it.
    const int32_t t = II * k + node->cycle;
    if (t < r.kStart) {
        // Auxiliary prefetch nodes are copied only into the kernel.
        if (node->flags & DN_VIRTUAL_PREFETCH_AUX) return;
        DAGNode* c = Expand_CopyNode(R, node, dag, II, step);
        // The copy then takes over the slot number of its original, which keeps the order within
        // the row known for the later sort.
        c->entryIndex = node->entryIndex;
        place(P, t, c, "PROLOGUE", "Scheduling Node to Prologue Failed");
    } else if (t < r.eStart) {
        /* each kernel copy of a virtual prefetch takes the table's next prefetch; an empty entry places nothing */
        DAGNode* from = node;
        if (node->flags & DN_VIRTUAL_PREFETCH) {
            // The counter advances even over an empty entry, so the following kernel copies still
            // meet their own table positions.
            from = prefetches ? Vpf_GetPrefetch(prefetches, (*prefetchCounter)++) : nullptr;
            if (!from) return;
            /* the prefetch stands in the virtual node's slot */
            from->cycle = node->cycle;
            from->entryIndex = node->entryIndex;
        }
        DAGNode* c = Expand_CopyNode(R, from, dag, II, step);
        // The quotient is the copy's number within the kernel, 0 to EC - 1: in the example above,
        // cycles 1 and 5 give 0 and 1. The copy is only marked, so it is still placed and keeps
        // its slot.
        if (EC > 0 && dropsRequestsAtPlacement() && c->stmt &&
            AccessMethod_NotNeededInCopy(node, (t - r.kStart) / II, EC, info))
            AccessMethod_MarkRemovedInKernel(c->stmt);
        c->entryIndex = node->entryIndex;
        /* a prefetch takes the slot of its virtual node, which held no
         * resource in the modulo schedule: it holds none in the kernel */
        place(K, t, c, "KERNEL", "Scheduling Node to Kernel Failed", from != node);
    } else {
        if (node->flags & DN_VIRTUAL_PREFETCH_AUX) return;
        if (!Expand_NeededInEpilogue(node, loop, k == EC - 1, split)) {
            if (opt_lopt_dump_modulo_expand) dumpNode("IGNORE/EPILOGUE: ", node);
            return;
        }
        DAGNode* c = Expand_CopyNode(R, node, dag, II, step);
        c->entryIndex = node->entryIndex;
        place(E, t, c, "EPILOGUE", "Scheduling Node to Epilogue Failed");
    }
}

} // namespace

// Computes the cycle limits of the three parts; pStart and eEnd are inclusive, eStart is the first
// cycle after the kernel. II 4, SC 3 and EC 2 give prologue -8 to -1, kernel 0 to 7 and epilogue 8
// to 15 for 'D', and kernel -11 to -4 otherwise. With SC 1 the prologue and epilogue are empty.
ExpandRanges Expand_Ranges(int32_t II, int32_t SC, int32_t EC, char direction)
{
    ExpandRanges r;
    r.kStart = direction == 'D' ? 0 : 1 - II * SC;
    r.eStart = r.kStart + II * EC;
    r.pStart = r.kStart - (SC - 1) * II;
    r.eEnd = r.eStart + (SC - 1) * II - 1;
    return r;
}

DAGNode* Expand_CopyNode(VarRenameTable* R, DAGNode* node, DAG* dag, int32_t II, int32_t step)
{
    (void)II;
    DAGNode* c = DAG_AddCopyNode(node, dag);
    c->gsIndex = node->number;
    // Must come before renaming: the step is recognised by the same object standing as destination
    // and source, and renaming may give the two different variables.
    Expand_ScaleInductionIncrement(node, c, R);
    Expand_Context.copiedNode = node;
    if (c->stmt) VarRename_RenameStmt(c->stmt, R, step);
    Expand_Context.copiedNode = nullptr;
    Expand_UpdateArrayInfo(c->stmt);
    // Scaling and renaming both exchange leaves of the copied statement, so the node's reference
    // lists are rebuilt last.
    DAGNode_RefreshRefs(c);
    return c;
}

// Decides whether an epilogue copy still has an effect or a reader. Stores and nodes with
// successors in the same iteration are kept at once; otherwise one definition that is split, live
// after the loop or live at the entry of the loop's own block is enough. A node with none of these
// is dropped.
int32_t Expand_NeededInEpilogue(DAGNode* node, Loop* loop, int32_t last, SplitDependenceRecord* split)
{
    if (Expand_StmtStores(node->stmt)) return 1;
    if (node->succEdges) return 1;
    // A carried successor belongs to a later iteration. For the last stage iteration that can only
    // run in a remainder loop behind this one, so the edge does not count when remainder loops are
    // placed before.
    if (node->succCarried && !(last && opt_lopt_modulo_schedule_place_remainder_loops_before)) return 1;
    BBlock* post = Swpl_PostExitBlock(loop);
    BBlock* own = node->stmt ? IL_GetBBlockOfNode(node->stmt) : nullptr;
    for (int32_t i = 0; node->defs && i < BAG_Size(node->defs); ++i) {
        const ILNode* leaf = static_cast<const ILNode*>(BAG_At(node->defs, i));
        Object* o = objectOf(leaf);
        if (!o) fail("non object table");
        if (Expand_IsSplitVariable(leaf, split)) return 1;
        if (post && Is_Object_Live_At_BBlock_Entry(post, o)) return 1;
        if (own && Is_Object_Live_At_BBlock_Entry(own, o)) return 1;
    }
    return 0;
}

// Has to run on the modulo schedule before the first copy is made, because copies inherit these
// numbers. Rows without an entry are skipped.
void Modulo_NumberRowSlots(Schedule* s)
{
    for (int32_t i = Schedule_GetMinIndex(s); i <= Schedule_GetMaxIndex(s); ++i)
        if (ScheduleEntry* e = Schedule_GetCycleEntries(s, i))
            for (int32_t k = 0; k < ScheduleEntry_NodeCount(e); ++k) ScheduleEntry_GetNode(e, k)->entryIndex = k;
}

void Modulo_SortRows(Schedule* s)
{
    for (int32_t i = Schedule_GetMinIndex(s); i <= Schedule_GetMaxIndex(s); ++i)
        if (ScheduleEntry* e = Schedule_GetCycleEntries(s, i)) ScheduleEntry_SortNodes(e);
}

int32_t Modulo_EntryPosition(const DAGNode* node)
{
    // Only slots 0 to 3 are accepted, so the fifth node of a row, numbered 4, ends in the error.
    if (node->entryIndex < 0 || node->entryIndex > 3) fail("unexpected node index in entry");
    return node->entryIndex;
}

// Returns 0 with an empty result if a schedule cannot be created, otherwise 1. On success the
// three schedules, the rename table and the prefetch table, which may be null, are handed over in
// the result and not freed here.
int32_t Expand_ModuloSchedule(Loop* loop, DAG* dag, Schedule* S, int32_t II, int32_t SC, int32_t EC, VarInfoTable* info,
                              int32_t virtualPrefetch, int32_t pvp, PVPRegAllocMap* map, char direction, BAG* preloads,
                              SplitDependenceRecord* split, ExpandResult* result)
{
    /* The multi-exit expansion, the slide registers of PVP and the preload
     * marks come with the later parts; their options are off. */
    (void)preloads;
    *result = ExpandResult{};
    Schedule* P = Schedule_Create(direction, 0);
    Schedule* K = Schedule_Create(direction, 0);
    Schedule* E = Schedule_Create(direction, 0);
    // Precedes the rename table and the copies, since both work from this variable information
    // with EC applied.
    VarInfoTable_SetExpansion(info, EC);
    Expand_Context.schedule = S;
    if (!P || !K || !E) {
        if (P) Schedule_Delete(P);
        if (K) Schedule_Delete(K);
        if (E) Schedule_Delete(E);
        Expand_Context = ExpandContext{};
        return 0;
    }
    VarRenameTable* R = VarRenameTable_Build(loop, SC, EC, info, pvp, map);
    const ExpandRanges r = Expand_Ranges(II, SC, EC, direction);
    // Counts the stage iterations from zero for the rename table, while k starts at 1 - SC. For SC
    // 3 and EC 2, k runs from -2 to 1 and step from 0 to 3, which is the value SC + EC - 2 stored
    // in the result.
    int32_t step = 0;
    Modulo_NumberRowSlots(S);
    if (opt_lopt_modulo_schedule_maintain_array_index_info) Expand_Context.arrayIndexLoop = loop;
    VirtualPrefetchTable* prefetches = nullptr;
    int32_t prefetchCounter = 0;
    if (virtualPrefetch) {
        const int32_t n = DAG_CountVirtualPrefetchNodes(dag);
        // Without virtual prefetch nodes the table stays null, and Expand_PlaceNode then has no
        // prefetches to hand out.
        if (n > 0) prefetches = Vpf_BuildTable(dag, II, n, EC, info);
        if (prefetches && opt_lopt_dump_modulo_schedule) Vpf_Dump(Swpl_Dump(), prefetches);
    }
    if (opt_lopt_dump_modulo_rename_table) {
        VarRenameTable_Dump(Swpl_Dump(), R);
        DAG_Dump(Swpl_Dump(), dag);
    }
    if (opt_lopt_dump_modulo_expand) {
        std::fprintf(Swpl_Dump(), "PROLOGUE: [%3d - %3d]\n", r.pStart, r.kStart - 1);
        std::fprintf(Swpl_Dump(), "KERNEL  : [%3d - %3d]\n", r.kStart, r.eStart - 1);
        std::fprintf(Swpl_Dump(), "EPILOGUE: [%3d - %3d]\n", r.eStart, r.eEnd);
    }
    Expand_Context.lastStageIteration = EC - 1;
    for (int32_t k = 1 - SC; k <= EC - 1; ++k) {
        if (opt_lopt_dump_modulo_expand) std::fprintf(Swpl_Dump(), "EXPAND: stage=%d\n", k);
        Expand_Context.stageIteration = k;
        /* the copies join the DAG's node list: the nodes to copy are taken first */
        std::vector<DAGNode*> nodes;
        ScheduleNodeIterator it;
        Schedule_NodeIterator_Init(&it, S);
        for (DAGNode* n = Schedule_NodeIterator_Next(&it); n; n = Schedule_NodeIterator_Next(&it)) nodes.push_back(n);
        for (DAGNode* n : nodes) {
            // A combined node is not copied itself; its members are, one after the other.
            if (n->kind == '+' && n->member1) {
                for (DAGNode* m : {n->member1, n->member2}) {
                    if (!m) continue;
                    const int32_t own = m->cycle;
                    // The member borrows the cycle and slot of the pair, because Expand_PlaceNode
                    // reads both from the node it is given. A pair at cycle 6 in slot 1 puts both
                    // members there. The member's own cycle is put back afterwards, its slot
                    // number is not.
                    m->cycle = n->cycle;
                    m->entryIndex = n->entryIndex;
                    Expand_PlaceNode(loop, dag, S, II, EC, SC, m, k, P, K, E, r, R, step, split, prefetches, &prefetchCounter, info);
                    m->cycle = own;
                }
            } else {
                Expand_PlaceNode(loop, dag, S, II, EC, SC, n, k, P, K, E, r, R, step, split, prefetches, &prefetchCounter, info);
            }
        }
        if (k < EC - 1) ++step;
    }
    // Copies arrive in order of k, not of slot. With II 4, the node at cycle 5 reaches cycle 5 for
    // k = 0 and the node at cycle 1 only for k = 1, whatever their slots, so the rows are put in
    // order at the end.
    Modulo_SortRows(P);
    Modulo_SortRows(K);
    Modulo_SortRows(E);
    if (opt_lopt_prefetch && opt_lopt_modulo_schedule_remove_redundant_access_method &&
        !opt_lopt_modulo_schedule_remove_redundunt_access_method_at_modulo_expansion)
        AccessMethod_RemoveRedundant(K, II);
    result->prologue = P;
    result->kernel = K;
    result->epilogue = E;
    result->rename = R;
    result->prefetches = prefetches;
    result->steps = SC + EC - 2;
    // Drops the pointers to this loop and schedule, so that later renaming outside an expansion
    // does not see them.
    Expand_Context = ExpandContext{};
    return 1;
}
