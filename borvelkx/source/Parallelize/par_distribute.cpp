/*
 * Loop distribution's graph, components and partitions (see
 * par_distribute.h).
 */
#include "Parallelize/par_distribute.h"

#include <cstdio>
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_cost.h"
#include "Parallelize/par_entry.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_stack.h"
#include "Parallelize/par_transform.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_replicate.h"

// Splits a loop into several loops that run one after the other, so that parallel statements part
// from serial ones. A dependence graph over the body of the innermost perfect loop is grouped into
// strongly connected components, these are gathered into PARTs, and the loop nest is then copied
// once per PART, each copy keeping only its own statements. Par_Distribute drives these steps and
// keeps the graph in this state record, so that later calls reuse it with the components worked
// out anew for their loop's level. The records live in DIST_MemSection, and Par_ResetDistribution
// clears the state and flushes the section together.
Par_DistStateRecord Par_DistState;

namespace {

constexpr char kSource[] = "Parallelize/parallel_distribute";
// The search index of a node whose component is complete. Being the largest int32_t, it can never
// lower the minimum of a node still being searched.
constexpr int32_t kAssigned = 2147483647;
constexpr int32_t NOPARALLEL = 1;

// The memory comes zeroed and no constructor runs, so a record type must be valid as all zero:
// empty lists, number 0 and no flags. Records are not freed one by one but go when the section is
// flushed.
template <typename T> T* new_record(void)
{
    return static_cast<T*>(AllocSectionMemZero(DIST_MemSection, (int32_t)sizeof(T)));
}

void append(Par_List* list, void* item)
{
    auto* c = new_record<Par_ListCell>();
    c->item = item;
    c->previous = list->last;
    (list->last ? list->last->next : list->first) = c;
    list->last = c;
    ++list->count;
}

// The same linking as append, for lists kept as a bare pair of ends inside an SCC or PART, which
// have no count.
void append_cell(Par_ListCell** first, Par_ListCell** last, void* item)
{
    auto* c = new_record<Par_ListCell>();
    c->item = item;
    c->previous = *last;
    (*last ? (*last)->next : *first) = c;
    *last = c;
}

/* One direction of an edge, kept sorted by the other node's number. */
void insert_sorted(DG_edge** list, DG_node* other, uint32_t kind, uint32_t mask)
{
    DG_edge** at = list;
    // Numbers are unique within a graph, so the walk stops either at the other node's own edge or
    // at the place where a new one belongs.
    while (*at && (*at)->target_node->number < other->number)
        at = &(*at)->next;
    // There is one edge per pair of nodes, and further dependences are merged into it: masks 0x1
    // and 0x4 to the same node leave a single edge with dep_level 0x5.
    if (*at && (*at)->target_node == other) {
        (*at)->dep_kind |= kind;
        (*at)->dep_level |= mask;
        return;
    }
    auto* e = new_record<DG_edge>();
    e->target_node = other;
    e->dep_kind = kind;
    e->dep_level = mask;
    e->next = *at;
    *at = e;
}

// Sorted and free of duplicates like the node edges, so the components must be numbered before it
// is called. Once an edge is carried it stays so, even if a later dependence between the same two
// is not.
void insert_scc_edge(SCC_edge** list, SCC* other, bool carried)
{
    SCC_edge** at = list;
    while (*at && (*at)->target->number < other->number)
        at = &(*at)->next;
    if (*at && (*at)->target == other) {
        if (carried)
            (*at)->flags |= SCC_EDGE_CARRIED;
        return;
    }
    auto* e = new_record<SCC_edge>();
    e->target = other;
    e->flags = carried ? (uint32_t)SCC_EDGE_CARRIED : 0u;
    e->next = *at;
    *at = e;
}

/* ---- building the nodes ---- */

bool is_inside(const Loop* inner, const Loop* loop)
{
    // A loop counts as inside itself, and a null inner loop is inside nothing.
    for (const Loop* l = inner; l; l = l->ParentLoop)
        if (l == loop)
            return true;
    return false;
}

Loop* block_loop(const BBlock* b) { return b && b->Ext ? b->Ext->BelongingLoop : nullptr; }

/* The next block of the same level: the first block on the chain of
 * immediate post-dominators that the block dominates and that lies in the
 * same innermost loop. */
BBlock* next_same_level(BBlock* block)
{
    for (BBlock* p = block->Ext ? block->Ext->ImmdBackwardDominator : nullptr; p;
         p = p->Ext ? p->Ext->ImmdBackwardDominator : nullptr) {
        // A block that comes up again on its own chain ends the search, which would otherwise go
        // round.
        if (p == block)
            return nullptr;
        if (CflowIsDominator(block, p) && block_loop(p) == block_loop(block))
            return p;
    }
    return nullptr;
}

// A statement list holds heads, and operand 1 of a head is the statement's tree. The statement map
// and BBlock_DeleteStmt work with the tree, so heads must be converted first.
ILNode* tree_of(ILNode* head) { return IL_Op(head, 1); }

void build_nodes(DG* dg, Loop* loop)
{
    // The update, and the test of a loop that tests at its end, get no node. With no node they
    // have no PART, and pruning therefore leaves them in every copy.
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    const ILNode* test = Hopt_GetLoopTestStmt(loop);
    /* A loop that tests at its end runs its header's statements on every
     * iteration: they are the body's first ones.  Its test, like the
     * update, belongs to every copy. */
    const bool tests_at_end = Hopt_IsDoFormLoop(loop) && !Hopt_IsPretestDoLoop(loop);
    for (BBlock* b = tests_at_end ? loop->LoopHeader : Par_FirstBodyBlock(loop); b;) {
        // Starts empty for each block, so nested blocks can only join a statement of the block
        // just before them. With S1 and a branch S2 in this block, S3 in an arm and S4 in the next
        // block, the nodes are {S1}, {S2, S3} and {S4}.
        DG_node* last = nullptr;
        for (ILNode* head : IL_Stmts(b)) {
            if (tree_of(head) == update || (tests_at_end && tree_of(head) == test))
                continue;
            last = Par_NewDGNode(dg);
            Par_AddDGStmt(dg, last, head, b);
        }
        BBlock* next = next_same_level(b);
        // Blocks without statements are listed too: pruning later walks this list and takes the
        // entry after a block as its next block on the level.
        append(dg->level_blocks, b);
        /* The arms of a branch and the inner loops between two blocks of
         * the level go with the statement that opens them. */
        if (next && b->Ext->DFN_Next != next)
            dg->has_nested_blocks = 1;
        if (next)
            for (BBlock* m = b->Ext->DFN_Next; m && m != next; m = m->Ext->DFN_Next)
                for (ILNode* head : IL_Stmts(m)) {
                    if (!last) {
                        // The nested statements have no opening statement to go with. The graph is
                        // still finished, but Par_DistributeLoop refuses it because of this mark.
                        dg->has_unowned_blocks = 1;
                        break;
                    }
                    Par_AddDGStmt(dg, last, head, m);
                }
        b = next;
    }
}

/* ---- building the edges ---- */

uint32_t kind_of_array_dependence(const Dependence* d)
{
    switch (Dep_Kind(d)) {
    case FLOW_DEPENDENCE: return DG_DEP_FLOW;
    case ANTI_DEPENDENCE: return DG_DEP_ANTI;
    case OUTPUT_DEPENDENCE: return DG_DEP_OUTPUT;
    default: return 0;
    }
}

// Null for a reference whose statement has no node, such as one in the loop's update; the callers
// then insert no edge.
DG_node* node_of_ref(const DG* dg, const ILNode* ref)
{
    const ILNode* stmt = Hopt_GetStmtOfRef(ref);
    return stmt ? reinterpret_cast<DG_node*>(HashLookup(dg->statement_map, (HashWord)stmt)) : nullptr;
}

bool ref_in_loop(const ILNode* ref, const Loop* loop)
{
    const RefPoint* r = RP(ref);
    return r && r->RefBlock && is_inside(block_loop(r->RefBlock->BBlock), loop);
}

int32_t ref_kind(const ILNode* ref) { return (int32_t)(RP(ref)->RefFlagWord & RF_KindMask); }

// Adds the edges from source that one reference gives rise to. Arrays use the dependences already
// computed, with their levels; other objects are paired with their references in the loop. What
// cannot be described by edges sets has_unknown_dependence, which prevents the distribution.
void reference_edges(DG* dg, DG_node* source, ILNode* ref)
{
    const RefPoint* r = RP(ref);
    if (!r || !r->Object)
        return;
    const Object* o = r->Object;
    if (r->RefFlagWord & RF_PartOfDependenceIsOmitted)
        dg->has_unknown_dependence = 1;
    if (o->Kind == OBJ_ARRAY) {
        for (const Dependence* d = r->DependenceList; d; d = d->Next) {
            if (!ref_in_loop(d->OppositeSide, dg->loop))
                continue;
            // The unknown mark is set before a zero kind is skipped, because a dependence of any
            // direction has kind 0 here and would otherwise vanish without trace.
            const uint32_t kind = kind_of_array_dependence(d);
            const int32_t k = Dep_Kind(d);
            if (k == ANY_DEPENDENCE || k == REVERSE_ANY_DEPENDENCE || !d->AflowVector)
                dg->has_unknown_dependence = 1;
            if (!kind)
                continue;
            if (DG_node* target = node_of_ref(dg, d->OppositeSide))
                Par_InsertDGEdge(source, target, kind, Par_DependenceLevelMask(d));
        }
        return;
    }
    // Such an object has no list of references that could be paired, so the graph as a whole is
    // marked instead.
    if (o->Kind == OBJ_DUMMY || o->Kind == OBJ_UNKNOWN) {
        dg->has_unknown_dependence = 1;
        return;
    }
    const int32_t k1 = ref_kind(ref);
    const bool def1 = k1 == REF_DEFINE || k1 == REF_DEFINE_AND_USE;
    // There is no distance to go by, so the edge gets DG_LEVEL_ALL. A pair with at least one
    // definition is met from both of its ends when both are walked, which gives edges both ways
    // and draws the two statements into one component.
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!is_inside(block_loop(rb->BBlock), dg->loop))
            continue;
        // A block whose references were left out would make edges go missing unnoticed, so this is
        // an error and not a skip.
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            LogicalError(kSource, __LINE__, 1, "参照テーブルが省略されている", nullptr);
        for (const ILNode* other = rb->FirstRefPoint; other; other = RP(other)->NextRef) {
            if (other != ref) {
                const int32_t k2 = ref_kind(other);
                const bool def2 = k2 == REF_DEFINE || k2 == REF_DEFINE_AND_USE;
                uint32_t kind = 0;
                if (def1 && def2)
                    kind = DG_DEP_FLOW;
                else if (def1 && k2 == REF_USE)
                    kind = DG_DEP_OUTPUT;
                else if (k1 == REF_USE && def2)
                    kind = DG_DEP_ANTI;
                if (kind)
                    if (DG_node* target = node_of_ref(dg, other))
                        Par_InsertDGEdge(source, target, kind, DG_LEVEL_ALL);
            }
            // The walk ends at the last reference belonging to this block, whatever NextRef holds
            // there.
            if (other == rb->LastRefPoint)
                break;
        }
    }
}

void build_edges(DG* dg)
{
    // All nodes must exist by now, since targets are found through the statement map. current_node
    // is set only during this walk.
    for (DG_node* n = dg->first_node; n; n = n->next) {
        Par_DistState.current_node = n;
        for (DG_stmt* s = n->first_stmt; s; s = s->next)
            IL_VisitPreOrder(tree_of(s->statement), [&](ILNode* node) {
                if (!Hopt_IsOptVarNode(node))
                    return;
                reference_edges(dg, n, node);
                /* the references made for the aliases of this one */
                for (ILNode* a = RP(node)->AliasChain; a && a != node; a = RP(a)->AliasChain)
                    reference_edges(dg, n, a);
            });
    }
    Par_DistState.current_node = nullptr;
}

/* ---- the component search ---- */

int32_t visit(DG_node* n, int32_t level, Par_Stack* stack, int32_t* counter)
{
    // Tarjan's search for strongly connected components, following only edges that count at the
    // given level. A visited node answers with its index: its place in the search while it is on
    // the stack, kAssigned once its component is complete.
    if (n->visited)
        return n->search_index;
    n->visited = 1;
    n->search_index = (*counter)++;
    Par_PushStack(stack, n);
    int32_t low = n->search_index;
    for (DG_edge* e = n->succ_edges; e; e = e->next) {
        int32_t first = 0;
        if (!Par_LevelCounts(e->dep_level, level, &first))
            continue;
        const int32_t t = visit(e->target_node, level, stack, counter);
        if (t < low)
            low = t;
    }
    // Nothing reachable leads back above this node, so it and all that lies over it on the stack
    // form one component. With edges 1 to 2, 2 to 1 and 2 to 3, the indexes are 0, 1 and 2: node 3
    // closes alone, node 2 returns 0, and node 1 pops 2 and itself.
    if (low == n->search_index) {
        auto* scc = new_record<SCC>();
        for (;;) {
            auto* m = static_cast<DG_node*>(Par_PopStack(stack));
            m->scc = scc;
            m->search_index = kAssigned;
            if (m == n)
                break;
        }
    }
    return low;
}

// The statement must have been costed before, as the flags come from its information record; a
// missing record is an error and not a "no".
bool stmt_blocks(const DG_stmt* s)
{
    const auto* info = static_cast<const Par_StmtInfo*>(Par_GetStmtInfo(s->statement));
    if (!info)
        LogicalError(kSource, __LINE__, 1, "文情報が無い", nullptr);
    return (info->flags & PAR_STMT_BLOCKS) != 0;
}

// Serial if a statement blocks, or if an edge within the component is carried at this very level.
// At level 1 an inner edge with mask 0x2 has first = 2 and does no harm, while 0x3 has first = 1
// and makes the component serial.
bool scc_is_parallel(const SCC* scc, int32_t level)
{
    for (const Par_ListCell* c = scc->first_element; c; c = c->next) {
        const auto* n = static_cast<const DG_node*>(c->item);
        for (const DG_stmt* s = n->first_stmt; s; s = s->next)
            if (stmt_blocks(s))
                return false;
        for (const DG_edge* e = n->succ_edges; e; e = e->next) {
            int32_t first = 0;
            if (e->target_node->scc == scc && Par_LevelCounts(e->dep_level, level, &first) && first == level)
                return false;
        }
    }
    return true;
}

/* ---- the PARTs ---- */

bool preds_placed(const SCC* scc)
{
    for (const SCC_edge* e = scc->pred_edges; e; e = e->next)
        if (!(e->target->flags & SCC_PLACED))
            return false;
    return true;
}

// A PART takes only components of its own sort. A parallel PART also refuses one that has a
// carried dependence on a member, since within one loop that dependence would cross iterations; a
// serial PART may hold it, because its iterations run in order.
bool can_join(const SCC* scc, const PART* part)
{
    if ((scc->flags & SCC_PLACED) || ((scc->flags & SCC_PARALLEL) != 0) != ((part->flags & PART_PARALLEL) != 0) ||
        !preds_placed(scc))
        return false;
    if (part->flags & PART_PARALLEL)
        for (const SCC_edge* e = scc->pred_edges; e; e = e->next)
            if ((e->flags & SCC_EDGE_CARRIED) && e->target->part == part)
                return false;
    return true;
}

void place(SCC* scc, PART* part)
{
    scc->flags |= SCC_PLACED;
    scc->part = part;
    append_cell(&part->first_element, &part->last_element, scc);
}

double loop_length(const Loop* l) { return (double)Par_LoopInfo(l)->predicted_loop_length; }

/* Two serial PARTs side by side become the first one. */
void merge_serial_neighbours(Par_List* parts)
{
    for (Par_ListCell* c = parts->first; c && c->next;) {
        auto* p = static_cast<PART*>(c->item);
        auto* q = static_cast<PART*>(c->next->item);
        // The position advances only when the pair cannot be merged. After a merge the same PART
        // is compared with its new neighbour, so a run of three serial PARTs ends up as one.
        if ((p->flags & PART_PARALLEL) || (q->flags & PART_PARALLEL)) {
            c = c->next;
            continue;
        }
        // The owner has to follow, because pruning decides through scc->part which statements a
        // copy keeps.
        for (Par_ListCell* s = q->first_element; s; s = s->next)
            static_cast<SCC*>(s->item)->part = p;
        if (q->first_element) {
            q->first_element->previous = p->last_element;
            (p->last_element ? p->last_element->next : p->first_element) = q->first_element;
            p->last_element = q->last_element;
        }
        p->next = q->next;
        if (q->next)
            q->next->previous = p;
        // The absorbed PART leaves the list, but the others are not renumbered: merging PART 2
        // into 1 leaves the numbers 1 and 3.
        Par_ListCell* gone = c->next;
        c->next = gone->next;
        (gone->next ? gone->next->previous : parts->last) = c;
        --parts->count;
    }
}

} // namespace

/* ---- building blocks ---- */

DG* Par_NewDG(Loop* loop)
{
    auto* dg = new_record<DG>();
    dg->loop = loop;
    dg->statement_map = HashCreate(128, DIST_MemSection);
    dg->level_blocks = new_record<Par_List>();
    return dg;
}

// Numbers start at 1 in order of creation, which in build_nodes is the order of the body. The edge
// lists and the order of the components rest on them.
DG_node* Par_NewDGNode(DG* dg)
{
    auto* n = new_record<DG_node>();
    n->number = ++dg->node_count;
    n->previous = dg->last_node;
    (dg->last_node ? dg->last_node->next : dg->first_node) = n;
    dg->last_node = n;
    return n;
}

void Par_AddDGStmt(DG* dg, DG_node* node, ILNode* statement, BBlock* block)
{
    auto* s = new_record<DG_stmt>();
    s->statement = statement;
    s->block = block;
    s->previous = node->last_stmt;
    (node->last_stmt ? node->last_stmt->next : node->first_stmt) = s;
    node->last_stmt = s;
    if (statement)
        HashInsert(dg->statement_map, (HashWord)tree_of(statement), (HashWord)node);
}

// Each edge is held at both ends, so the pred list of the target always mirrors the succ list of
// the source.
void Par_InsertDGEdge(DG_node* source, DG_node* target, uint32_t kind, uint32_t mask)
{
    insert_sorted(&source->succ_edges, target, kind, mask);
    insert_sorted(&target->pred_edges, source, kind, mask);
}

// Bit k - 1 stands for level k. The vector (0,0), (0,2), (1,1) gives 0x6: level 1 has distance
// zero, level 2 may carry the dependence, and level 3 surely does. The result 0 is an edge that
// counts at no level.
uint32_t Par_DependenceLevelMask(const Dependence* d)
{
    const auto* v = static_cast<const DEP_Vector*>(d->AflowVector);
    const bool all = (d->DependFlagWord & DF_AflowMark9) != 0;
    if (!v)
        return 0;
    if (v->Dimension < 1)
        return all ? (uint32_t)DG_LEVEL_ALL : 0u;
    uint32_t mask = 0;
    for (int32_t k = 1; k <= v->Dimension && k <= 32; ++k) {
        int32_t low = 0, high = 0;
        Get_DEP_Vector_Element(v, k, &low, &high);
        if (low != 0 || high != 0)
            mask |= 1u << (k - 1);
        // A distance that is surely positive means the dependence is carried here at the latest,
        // so deeper levels add nothing: (1,1), (0,5) gives 0x1.
        if (low > 0)
            return mask;
    }
    return all ? mask | DG_LEVEL_ALL : mask;
}

// Finds the outermost level, from the given one inwards, at which the mask has a bit; levels
// further out are ignored. Mask 0x6 gives first = 2 for level 1 and first = 3 for level 3, and
// false for level 4, where *first is left as it was.
bool Par_LevelCounts(uint32_t mask, int32_t level, int32_t* first)
{
    for (int32_t k = level < 1 ? 1 : level; k <= 32; ++k)
        if (mask & (1u << (k - 1))) {
            *first = k;
            return true;
        }
    return false;
}

/* ---- the three structures ---- */

DG* Par_BuildDG(Loop* loop)
{
    DG* dg = Par_NewDG(loop);
    Par_DistState.dg_loop = loop;
    Par_DistState.statement_map = dg->statement_map;
    build_nodes(dg, loop);
    build_edges(dg);
    if (opt_par_distribution_dump)
        Par_DumpDG(dg);
    return dg;
}

// May be run again on the same graph for another level. The fresh components replace the old ones
// in n->scc, so the PARTs made from an earlier list no longer own the statements.
Par_List* Par_MakeSCCListAt(DG* dg, int32_t level)
{
    Par_Stack* stack = Par_DistState.stack;
    // A node is pushed once per search, so node_count entries are enough. The shared stack is used
    // when it is large enough; otherwise one is made for this call alone.
    if (!stack || stack->capacity < dg->node_count)
        stack = Par_NewStack(DIST_MemSection, dg->node_count > 0 ? dg->node_count : 1);
    Par_ClearStack(stack);
    int32_t& counter = Par_DistState.search_counter;
    counter = 0;
    // Clears what an earlier search left behind; with visited still set the search would return at
    // once and give the nodes no component.
    for (DG_node* n = dg->first_node; n; n = n->next) {
        n->visited = 0;
        n->scc = nullptr;
        n->search_index = 0;
    }
    for (DG_node* n = dg->first_node; n; n = n->next)
        visit(n, level, stack, &counter);

    auto* list = new_record<Par_List>();
    SCC* last = nullptr;
    // Components are numbered by their first node in body order, not in the order in which the
    // search completed them. Number 0 marks one not yet listed, and its members are added in body
    // order too.
    for (DG_node* n = dg->first_node; n; n = n->next) {
        SCC* scc = n->scc;
        if (!scc)
            LogicalError(kSource, __LINE__, 1, "所属するSCCが無い", nullptr);
        if (!scc->number) {
            append(list, scc);
            scc->number = list->count;
            scc->previous = last;
            if (last)
                last->next = scc;
            last = scc;
        }
        append_cell(&scc->first_element, &scc->last_element, n);
    }
    for (Par_ListCell* c = list->first; c; c = c->next) {
        auto* scc = static_cast<SCC*>(c->item);
        if (scc_is_parallel(scc, level))
            scc->flags |= SCC_PARALLEL;
    }
    // A separate pass, because insert_scc_edge sorts by number and all components must have
    // theirs.
    for (Par_ListCell* c = list->first; c; c = c->next) {
        auto* scc = static_cast<SCC*>(c->item);
        for (Par_ListCell* e = scc->first_element; e; e = e->next)
            for (DG_edge* d = static_cast<DG_node*>(e->item)->succ_edges; d; d = d->next) {
                SCC* other = d->target_node->scc;
                int32_t first = 0;
                // The same test of levels as in the search, so that the graph of components has no
                // cycle; the choice of PARTs depends on this.
                if (other == scc || !Par_LevelCounts(d->dep_level, level, &first))
                    continue;
                const bool carried = first == level;
                insert_scc_edge(&scc->succ_edges, other, carried);
                insert_scc_edge(&other->pred_edges, scc, carried);
            }
    }
    return list;
}

Par_List* Par_MakeSCCList(DG* dg, Loop* loop)
{
    Par_List* list = Par_MakeSCCListAt(dg, Par_LoopInfo(loop)->nest_level);
    if (opt_par_distribution_dump)
        Par_DumpSCCList(list);
    return list;
}

// The estimated work of the PART over a whole run of the loop. A statement of cost 5 in an inner
// loop of predicted length 10 and one of cost 2 directly in a loop of length 100 give (5 * 10 + 2)
// * 100 = 5200.
double Par_PartCost(const PART* part, Loop* loop)
{
    double sum = 0.0;
    for (const Par_ListCell* c = part->first_element; c; c = c->next)
        for (const Par_ListCell* e = static_cast<const SCC*>(c->item)->first_element; e; e = e->next)
            for (const DG_stmt* s = static_cast<const DG_node*>(e->item)->first_stmt; s; s = s->next) {
                const auto* info = static_cast<const Par_StmtInfo*>(Par_GetStmtInfo(s->statement));
                if (!info)
                    LogicalError(kSource, __LINE__, 1, "文情報が無い", nullptr);
                double cost = info->cost;
                // Multiplies by the loops between the statement and this loop; this loop's own
                // length is applied once, to the sum.
                for (const Loop* l = block_loop(s->block); l && l != loop; l = l->ParentLoop)
                    cost *= loop_length(l);
                sum += cost;
            }
    return sum * loop_length(loop);
}

// Fills the PARTs greedily, taking as much as possible into each before starting the next. With 1
// parallel, 2 serial and dependent on 1, and 3 parallel and independent, the PARTs are {1, 3} and
// {2}.
Par_List* Par_MakePartListWith(Par_List* scc_list, double (*cost)(const PART*, Loop*), Loop* loop)
{
    auto* parts = new_record<Par_List>();
    for (Par_ListCell* c = scc_list->first; c; c = c->next)
        static_cast<SCC*>(c->item)->flags &= ~SCC_PLACED;
    PART* last = nullptr;
    for (;;) {
        SCC* seed = nullptr;
        for (Par_ListCell* c = scc_list->first; c && !seed; c = c->next) {
            auto* s = static_cast<SCC*>(c->item);
            if (!(s->flags & SCC_PLACED) && preds_placed(s))
                seed = s;
        }
        // No seed means that all are placed: the components form no cycle, so among unplaced ones
        // there is always one whose predecessors are done.
        if (!seed)
            break;
        auto* part = new_record<PART>();
        append(parts, part);
        part->number = parts->count;
        part->previous = last;
        if (last)
            last->next = part;
        last = part;
        place(seed, part);
        if (seed->flags & SCC_PARALLEL)
            part->flags |= PART_PARALLEL;
        // The list is swept again after each success, since placing one component can free another
        // that stands earlier in the list.
        for (bool added = true; added;) {
            added = false;
            for (Par_ListCell* c = scc_list->first; c; c = c->next) {
                auto* s = static_cast<SCC*>(c->item);
                if (can_join(s, part)) {
                    place(s, part);
                    added = true;
                }
            }
        }
    }
    bool changed = false;
    for (Par_ListCell* c = parts->first; c; c = c->next) {
        auto* part = static_cast<PART*>(c->item);
        /* !(a >= b): an unordered comparison counts as below */
        if ((part->flags & PART_PARALLEL) && !(cost(part, loop) >= opt_par_min_granularity_of_loop)) {
            // The PART is too small to be worth running in parallel and becomes serial, though its
            // components keep their own SCC_PARALLEL flag.
            part->flags &= ~PART_PARALLEL;
            changed = true;
        }
    }
    // Only a PART turned serial can bring two serial ones together. Until then a serial PART has
    // already taken every serial component that was ready, so the next one is parallel.
    if (changed)
        merge_serial_neighbours(parts);
    return parts;
}

Par_List* Par_MakePartList(Par_List* scc_list, Loop* loop)
{
    Par_List* parts = Par_MakePartListWith(scc_list, Par_PartCost, loop);
    if (opt_par_distribution_dump)
        Par_DumpPartList(parts);
    return parts;
}

/* ---- dumps ---- */

void Par_DumpDG(const DG* dg)
{
    // An edge is printed twice, at its source and at its target. The masks are hexadecimal:
    // dep_level 5 means levels 1 and 3.
    Back_PrintSjis(stdout, "***** DG *****\n");
    for (const DG_node* n = dg->first_node; n; n = n->next) {
        Back_PrintSjis(stdout, "<DG Node (%d)>\n", (int)n->number);
        Back_PrintSjis(stdout, "--- pred edge ---\n");
        for (const DG_edge* e = n->pred_edges; e; e = e->next)
            Back_PrintSjis(stdout, "<target_node>   %d\ndep_kind : %x\ndep_level : %x\n", (int)e->target_node->number,
                (unsigned)e->dep_kind, (unsigned)e->dep_level);
        Back_PrintSjis(stdout, "--- succ edge ---\n");
        for (const DG_edge* e = n->succ_edges; e; e = e->next)
            Back_PrintSjis(stdout, "<target_node>   %d\ndep_kind : %x\ndep_level : %x\n", (int)e->target_node->number,
                (unsigned)e->dep_kind, (unsigned)e->dep_level);
        Back_PrintSjis(stdout, "\n");
    }
    Back_PrintSjis(stdout, "\n");
}

// The two Japanese marks read "parallel SCC" and "carried dependence".
void Par_DumpSCCList(const Par_List* scc_list)
{
    Back_PrintSjis(stdout, "***** SCC LIST *****\n");
    for (const Par_ListCell* c = scc_list->first; c; c = c->next) {
        const auto* scc = static_cast<const SCC*>(c->item);
        Back_PrintSjis(stdout, "< SCC (%d)>\n", (int)scc->number);
        if (scc->flags & SCC_PARALLEL)
            Back_PrintSjis(stdout, "並列SCC\n");
        Back_PrintSjis(stdout, "--- element (DG_node) ---\n");
        for (const Par_ListCell* e = scc->first_element; e; e = e->next)
            Back_PrintSjis(stdout, "%d\n", (int)static_cast<const DG_node*>(e->item)->number);
        Back_PrintSjis(stdout, "--- pred edge ---\n");
        for (const SCC_edge* e = scc->pred_edges; e; e = e->next) {
            Back_PrintSjis(stdout, "<target_scc> %d\n", (int)e->target->number);
            if (e->flags & SCC_EDGE_CARRIED)
                Back_PrintSjis(stdout, "運搬依存\n");
        }
        Back_PrintSjis(stdout, "--- succ edge ---\n");
        for (const SCC_edge* e = scc->succ_edges; e; e = e->next) {
            Back_PrintSjis(stdout, "<target_scc> %d\n", (int)e->target->number);
            if (e->flags & SCC_EDGE_CARRIED)
                Back_PrintSjis(stdout, "運搬依存\n");
        }
        Back_PrintSjis(stdout, "\n");
    }
    Back_PrintSjis(stdout, "\n");
}

// The numbers are those given when the PARTs were made, so a gap in them shows that serial
// neighbours were merged.
void Par_DumpPartList(const Par_List* part_list)
{
    Back_PrintSjis(stdout, "***** PART LIST *****\n");
    for (const Par_ListCell* c = part_list->first; c; c = c->next) {
        const auto* part = static_cast<const PART*>(c->item);
        Back_PrintSjis(stdout, "< PART (%d)>\n", (int)part->number);
        if (part->flags & PART_PARALLEL)
            Back_PrintSjis(stdout, "並列PART\n");
        Back_PrintSjis(stdout, "--- element (Scc) ---\n");
        for (const Par_ListCell* e = part->first_element; e; e = e->next)
            Back_PrintSjis(stdout, "%d\n", (int)static_cast<const SCC*>(e->item)->number);
        Back_PrintSjis(stdout, "\n");
    }
    Back_PrintSjis(stdout, "\n");
}


namespace {

BBlock* copy_of(HashTable* table, BBlock* b)
{
    // Without a table a block stands for itself.
    return table ? reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b))) : b;
}

/* A statement of the graph owned by another PART than this one; one that
 * no PART owns (the update, the test) belongs to every copy. */
bool Par_IsStmtOfOtherPart(const DG* dg, const ILNode* head, const PART* part)
{
    // The head must come from the original loop: the statement map knows nothing of the copies.
    const auto* n = reinterpret_cast<const DG_node*>(HashLookup(dg->statement_map, (HashWord)tree_of(const_cast<ILNode*>(head))));
    const PART* owner = n && n->scc ? n->scc->part : nullptr;
    return owner && owner != part;
}

/* The blocks strictly between a block of the level and the next one (a
 * branch's arms, an inner loop) go from the copy with the statement that
 * opens them; the copy of the block then falls through to the next. */
void cut_nested_blocks(const PART* part, BBlock* b, BBlock* next)
{
    // The blocks are found along the original's chain and then mapped to their copies. They are
    // collected before anything is deleted, as are the statements below, because deletion changes
    // the lists being walked.
    std::vector<BBlock*> nested;
    for (BBlock* m = b->Ext->DFN_Next; m && m != next; m = m->Ext->DFN_Next)
        nested.push_back(copy_of(part->block_map, m));
    for (BBlock* m : nested) {
        std::vector<ILNode*> statements;
        for (ILNode* h : IL_Stmts(m))
            statements.push_back(tree_of(h));
        for (ILNode* s : statements)
            BBlock_DeleteStmt(s, 1);
    }
    for (BBlock* m : nested)
        BBlock_Delete(m);
    BBlock* copy = copy_of(part->block_map, b);
    BBlock* next_copy = copy_of(part->block_map, next);
    // All old edges out of the copy and into the next copy are dropped, so that a single
    // unconditional edge joins the two. The list head is read anew each time round because every
    // deletion changes it.
    BBlock_DeleteSuccEdges(copy);
    while (BBlockEdge* e = next_copy->HeadPredList)
        BBlock_DeleteEdge(e->BBlock_, next_copy);
    BBlock_Connect(copy, next_copy, EDGE_UNCOND);
}

/* The copy keeps the statements of its PART and those of no PART (the
 * update, the test). */
void Par_PrunePartLoop(const DG* dg, const PART* part)
{
    for (const Par_ListCell* c = dg->level_blocks->first; c; c = c->next) {
        auto* b = static_cast<BBlock*>(c->item);
        BBlock* next = c->next ? static_cast<BBlock*>(c->next->item) : nullptr;
        BBlock* copy = copy_of(part->block_map, b);
        std::vector<ILNode*> originals, copies;
        for (ILNode* h : IL_Stmts(b))
            originals.push_back(h);
        for (ILNode* h : IL_Stmts(copy))
            copies.push_back(h);
        // The statements of the original and the copy are paired by position, so both lists must
        // be equally long; both are taken before the first deletion.
        if (originals.size() != copies.size())
            LogicalError(kSource, __LINE__, 1, "コピーの文が元と合わない", nullptr);
        for (size_t i = 0; i < originals.size(); ++i) {
            if (!Par_IsStmtOfOtherPart(dg, originals[i], part))
                continue;
            BBlock_DeleteStmt(tree_of(copies[i]), 1);
            // Nested blocks hang on the last statement of their block, so they go only when that
            // statement goes.
            if (i + 1 == originals.size() && next && b->Ext->DFN_Next != next)
                cut_nested_blocks(part, b, next);
        }
    }
}

/* One copy of the nest per PART, the last one first: each copy starts in
 * a block of its own that sets the control variable, and the loop's test
 * leaves to the start of the copy made before it, so that after the loop
 * the copies run in PART order and the last one leaves to the old exit.
 * Each PART keeps its copy's block map; headers[k] is the copy of PART
 * k's header, starts[k] its start block. */
void Par_MakePartLoops(Loop* loop, const std::vector<PART*>& order, std::vector<BBlock*>& headers,
                       std::vector<BBlock*>& starts, BBlock* leaves, BBlock* exit, ILNode* init)
{
    headers.assign(order.size(), nullptr);
    starts.assign(order.size(), nullptr);
    BBlock* target = exit;
    // With two PARTs, copy 1 is made while the loop still leaves to the old exit; the loop is then
    // turned to start 1, and copy 0 inherits that. The result runs start 0, copy 0, start 1, copy
    // 1, exit.
    for (size_t k = order.size(); k-- > 0;) {
        HashTable* table = Hopt_MakeLoopBBlockTable(loop);
        if (!table)
            LogicalError(kSource, __LINE__, 1, "ループの複写ができない", nullptr);
        order[k]->block_map = table;
        headers[k] = copy_of(table, loop->LoopHeader);
        BBlock* start = BBlock_New();
        BBlock_Connect(start, headers[k], EDGE_UNCOND);
        // Every copy needs the control variable set again, since the copy before it has run it to
        // its end. Each start block gets a tree of its own, registered for reanalysis.
        ILNode* start_init = IL_CopyTree(init);
        Hopt_PrependStmtToBBlock(start_init, start);
        Hopt_RegisterTreeToReanalyze(start_init);
        Hopt_RedirectEdge(leaves, target, start);
        starts[k] = target = start;
    }
}

/* The copies were made at the end of the chain; the code that follows
 * from the chain (and the regions, which are walked along it) wants each
 * copy where the loop stood, in PART order, its start block first. */
void Par_ChainCopiesAtLoop(const std::vector<PART*>& order, const std::vector<BBlock*>& starts,
                           const std::vector<BBlock*>& nest_in_chain, BBlock* before)
{
    FunctionRecord* f = current_function;
    // The function's first and last block pointers are kept right when the block stood at either
    // end of the chain.
    auto unlink = [&](BBlock* b) {
        (b->BackSequence ? b->BackSequence->Sequence : f->FirstBBlock) = b->Sequence;
        (b->Sequence ? b->Sequence->BackSequence : f->LastBBlock) = b->BackSequence;
        b->Sequence = b->BackSequence = nullptr;
    };
    auto put_before = [&](BBlock* b) {
        unlink(b);
        b->Sequence = before;
        b->BackSequence = before->BackSequence;
        (before->BackSequence ? before->BackSequence->Sequence : f->FirstBBlock) = b;
        before->BackSequence = b;
    };
    /* pruning took some copies out of the chain: those stay out */
    std::unordered_set<BBlock*> chained;
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        chained.insert(b);
    for (size_t k = 0; k < order.size(); ++k) {
        put_before(starts[k]);
        for (BBlock* b : nest_in_chain) {
            // The map still gives the address of a copy that pruning deleted, so the address is
            // looked up in the set before the block itself is touched.
            BBlock* c = copy_of(order[k]->block_map, b);
            if (c && chained.count(c))
                put_before(c);
        }
    }
}

/* The loop, now copied once per PART, goes: its records, its start in the
 * preheader and its own blocks; the preheader then leads to the first
 * PART's start block.  nest_blocks are the loop's header and body blocks
 * and those of its inner loops, taken before the copies joined them. */
void Par_RemoveDistributedLoop(Loop* loop, const std::vector<BBlock*>& nest_blocks, BBlock* first_start)
{
    BBlock* pre = loop->LoopPreheader;
    if (!pre)
        LogicalError(kSource, __LINE__, 1, "プリヘッダがない", nullptr);
    // The loop's records are reset while its blocks still exist.
    Par_ResetLoopTree(loop);
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    // Each copy now sets the control variable in its start block, so the old initialisation goes,
    // provided it stands in the preheader.
    if (init && IL_GetBBlockOfNode(init) == pre)
        BBlock_DeleteStmt(init, 1);
    for (BBlock* b : nest_blocks) {
        std::vector<ILNode*> statements;
        for (ILNode* h : IL_Stmts(b))
            statements.push_back(tree_of(h));
        for (ILNode* s : statements)
            BBlock_DeleteStmt(s, 1);
    }
    // Blocks are deleted only after the statements of all of them are gone.
    for (BBlock* b : nest_blocks)
        BBlock_Delete(b);
    BBlock_DeleteSuccEdges(pre);
    BBlock_Connect(pre, first_start, EDGE_UNCOND);
}

} // namespace

// Returns the loop of the first PART, or null if the loop is not distributed; the refusals all
// come before the first copy is made. With partial zero every PART must be parallel, otherwise
// serial PARTs are accepted too.
Loop* Par_DistributeLoop(Loop* loop, DG* dg, Par_List* parts, int32_t partial)
{
    if (parts->count < 2 || dg->has_unowned_blocks || dg->has_unknown_dependence)
        return nullptr;
    if (!partial)
        for (const Par_ListCell* c = parts->first; c; c = c->next)
            if (!(static_cast<const PART*>(c->item)->flags & PART_PARALLEL))
                return nullptr;
    /* What a call or another statement that keeps its loop serial does to
     * memory need not show in the graph: such a body is not taken apart. */
    for (const DG_node* n = dg->first_node; n; n = n->next)
        for (const DG_stmt* s = n->first_stmt; s; s = s->next)
            if (stmt_blocks(s))
                return nullptr;
    BBlock* header = loop->LoopHeader;
    /* the copies are chained through the exit edge of the test's block */
    BBlock* leaves = nullptr;
    BBlock* exit = Par_TestExitBlock(loop, &leaves);
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop);
    BBlock* pre = loop->LoopPreheader;
    // The preheader must have one successor because all its outgoing edges are later replaced by
    // the one to the first start block.
    if (!header || !exit || !init || !outer || !pre || BBlock_NumSucc(pre) != 1 || !Hopt_CanCopyLoopBlocks(loop))
        return nullptr;

    std::vector<PART*> order;
    for (Par_ListCell* c = parts->first; c; c = c->next)
        order.push_back(static_cast<PART*>(c->item));
    std::vector<BBlock*> nest_blocks;
    Hopt_NestBBlocks(loop, &nest_blocks);
    std::vector<BBlock*> nest_in_chain;
    // The same blocks as nest_blocks, but in the order of the function's chain, which the copies
    // are to keep.
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence)
        if (std::find(nest_blocks.begin(), nest_blocks.end(), b) != nest_blocks.end())
            nest_in_chain.push_back(b);
    BBlock* before = nest_in_chain.empty() ? nullptr : nest_in_chain.front();
    std::vector<BBlock*> headers, starts;
    Par_MakePartLoops(loop, order, headers, starts, leaves, exit, init);
    // The copies are only blocks and edges so far; the loop structure must be updated before the
    // loop of each copied header can be asked for.
    CflowUpdateLoop(outer, 16);
    /* the inner loops are paired in sibling order: before a copy loses
     * any of them to pruning */
    for (size_t k = 0; k < order.size(); ++k) {
        Loop* copy = headers[k]->Ext ? headers[k]->Ext->BelongingLoop : nullptr;
        if (!copy || copy->LoopHeader != headers[k])
            LogicalError(kSource, __LINE__, 1, "コピーのループが見つからない", nullptr);
        Par_CopyLoopInfo(loop, copy);
        order[k]->new_loop = copy;
        // This flag makes Par_Distribute turn the copy down, so a loop made here is not split
        // again.
        Par_LoopInfo(copy)->flags |= IntraParLoopInfo::is_distributed;
    }
    for (size_t k = 0; k < order.size(); ++k)
        Par_PrunePartLoop(dg, order[k]);
    // The copies are moved before the old loop is removed, since their new place is given by its
    // first block, which must still be in the chain.
    if (before)
        Par_ChainCopiesAtLoop(order, starts, nest_in_chain, before);
    Par_RemoveDistributedLoop(loop, nest_blocks, starts[0]);
    for (size_t k = 0; k < order.size(); ++k) {
        // Pruning and moving both work through the block maps, so they can go only now.
        HashDestroy(order[k]->block_map);
        order[k]->block_map = nullptr;
    }
    // Control flow is brought up to date first, then the objects of the changed statements are
    // analysed again.
    CflowUpdateScope(25);
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
    return order[0]->new_loop;
}

/* ---- the nest ---- */

void Par_ResetDistribution(void)
{
    if (!opt_par_distribution)
        return;
    // The state points into the section, so both are cleared together; leaving either would mix a
    // new nest with old records. With the option off nothing was built and nothing needs clearing.
    Par_DistState = {};
    if (DIST_MemSection)
        FlushMemSection(DIST_MemSection);
}

// Holds only if this loop and, by recursion, every loop inside it qualify.
bool Par_IsDistributableNest(Loop* loop)
{
    int64_t step = 0;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsControlVarInduction(loop) || !Hopt_IsSimpleInductionLoop(loop) ||
        !Hopt_IsInitialValueInvariant(loop))
        return false;
    // The initial value is evaluated again at the start of each copy, so it must be invariant and
    // free of definitions. A side exit is refused because leaving one copy early could not undo
    // iterations that an earlier copy has already run.
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    if (!init || Hopt_TreeHasDefOrUnoptVar(init) || !Hopt_GetLoopConstStep(loop, &step) ||
        !Par_HasCanonicalShape(loop) || Par_HasSideExit(loop))
        return false;
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        if (!Par_IsDistributableNest(c))
            return false;
    return true;
}

// Goes down through first children as long as each is a perfect DO child. The graph is built over
// the loop found, so that an outer loop of the nest can be split by the statements of the
// innermost body.
Loop* Par_GetInnermostPerfectLoop(Loop* loop)
{
    while (loop->FirstChildLoop && Par_IsPerfectDoChild(loop->FirstChildLoop))
        loop = loop->FirstChildLoop;
    return loop;
}

// Returns 1 and sets *new_loop on success; on 0 *new_loop is left untouched.
int32_t Par_Distribute(Loop* loop, Loop** new_loop, int32_t partial)
{
    if (!opt_par_distribution || !DIST_MemSection)
        return 0;
    const IntraParLoopInfo* r = Par_LoopInfo(loop);
    if ((r->flags & (IntraParLoopInfo::no_parallel | IntraParLoopInfo::no_effective |
                     IntraParLoopInfo::is_distributed)) ||
        (loop->ParallelDirective_ && loop->ParallelDirective_->ParallelDirectiveType == NOPARALLEL))
        return 0;
    // The first loop that qualifies becomes the root of the nest, and its graph serves all calls
    // until Par_ResetDistribution. A nest that fails the test leaves built at 0, so a later call
    // may try another loop.
    if (!Par_DistState.built) {
        if (!Par_IsDistributableNest(loop))
            return 0;
        Loop* innermost = Par_GetInnermostPerfectLoop(loop);
        DG* dg = Par_BuildDG(innermost);
        Par_DistState.stack = Par_NewStack(DIST_MemSection, dg->node_count > 0 ? dg->node_count : 1);
        Par_DistState.built = 1;
        Par_DistState.nest_root = loop;
        Par_DistState.innermost = innermost;
        Par_DistState.graph = dg;
    }
    DG* dg = Par_DistState.graph;
    // A single node can only give a single PART, so there is nothing to split.
    if (dg->node_count < 2)
        return 0;
    // Components and PARTs are made anew for every loop, because which dependences count depends
    // on the loop's nest level.
    Par_List* parts = Par_MakePartList(Par_MakeSCCList(dg, loop), loop);
    Loop* first = Par_DistributeLoop(loop, dg, parts, partial);
    if (!first)
        return 0;
    *new_loop = first;
    return 1;
}
