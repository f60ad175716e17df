/*
 * The vector-library transformation (see hopt_vec_transform.h).
 *
 * The body is read as a row of elements: a statement of a block that runs
 * in every iteration, or a whole IF region (its branch and every block up
 * to its join).  Operations are taken only from the statements; a region
 * stays whole in the loop of the run of statements it stands in, so cuts
 * fall only in front of statements, and the order of the elements is
 * their running order.  Under vec_speculative an operation under an IF is
 * computed into a temporary just before the IF's branch, where it is a
 * statement of the row like any other, when that reads nothing the loop
 * would not read anyway and sees the values it saw under the IF; it goes
 * back under the IF when it joins no group.  The loops made stand where
 * the loop stood, one after another; under vec_move a loop whose
 * statements read nothing an enclosing loop changes is put in front of
 * that loop instead, so that it runs once for all of its trips.
 */
#include "hopt/hopt_vec_transform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/algebra.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "hopt/hopt_distribute.h"
#include "hopt/hopt_distribute_nonsimple.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_forward.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_replicate.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reuse.h"
#include "hopt/hopt_scalar_expand.h"
#include "hopt/hopt_soft_loop.h"
#include "hopt/hopt_vec_work.h"
#include "hopt/hopt_veclib.h"

VecArrangement Vec_Arrange(int32_t statements, const std::vector<VecGroupPlan>& groups)
{
    VecArrangement a;
    a.part.assign((size_t)statements, -1);
    std::vector<char> grouped((size_t)statements, 0);
    for (const VecGroupPlan& g : groups)
        for (int32_t r : g.records)
            if (r >= 0 && r < statements)
                grouped[(size_t)r] = 1;
    int32_t current = -1;
    bool segment_open = false;
    size_t g = 0;
    auto place_group = [&](const VecGroupPlan& plan) {
        segment_open = false;
        for (int32_t r : plan.records) {
            a.part[(size_t)r] = ++current;
            a.order.push_back(r);
        }
    };
    for (int32_t k = 0; k < statements; ++k) {
        while (g < groups.size() && groups[g].cut <= k)
            place_group(groups[g++]);
        if (grouped[(size_t)k])
            continue;
        if (!segment_open) {
            ++current;
            segment_open = true;
        }
        a.part[(size_t)k] = current;
        a.order.push_back(k);
    }
    while (g < groups.size())
        place_group(groups[g++]);
    a.loops = current + 1;
    return a;
}

std::vector<int32_t> Vec_Positions(int32_t statements, const std::vector<VecGroupPlan>& groups)
{
    std::vector<int32_t> cut_position(groups.size());
    std::vector<int32_t> position((size_t)statements, 0);
    std::vector<int32_t> group_of((size_t)statements, -1);
    int32_t p = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        cut_position[g] = ++p;
        for (int32_t r : groups[g].records) {
            position[(size_t)r] = ++p;
            group_of[(size_t)r] = (int32_t)g;
        }
    }
    const int32_t after_all = p + 1;
    const VecArrangement a = Vec_Arrange(statements, groups);
    int32_t last_group = -1;
    for (int32_t k : a.order) {
        if (group_of[(size_t)k] >= 0) {
            last_group = group_of[(size_t)k];
            continue;
        }
        const size_t next = (size_t)(last_group + 1);
        position[(size_t)k] = next < groups.size() ? cut_position[next] : after_all;
    }
    return position;
}

std::vector<int32_t> Vec_TopologicalOrder(const std::vector<std::vector<int32_t>>& preds)
{
    const size_t n = preds.size();
    std::vector<char> placed(n, 0);
    std::vector<int32_t> order;
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t k = 0; k < n; ++k) {
            if (placed[k])
                continue;
            const bool ready = std::all_of(preds[k].begin(), preds[k].end(), [&](int32_t p) {
                return p >= 0 && (size_t)p < n && placed[(size_t)p];
            });
            if (!ready)
                continue;
            placed[k] = 1;
            order.push_back((int32_t)k);
            progress = true;
            break;
        }
    }
    return order;
}

VecMoveChoice Vec_ChooseOutwardLevels(int32_t available, const std::vector<VecMoveGroup>& groups)
{
    VecMoveChoice c;
    std::vector<int32_t> level_of;  /* by record number */
    bool stopped = available < 2;
    int32_t bound = available;
    for (const VecMoveGroup& g : groups) {
        c.segment.push_back(1);
        c.records.emplace_back(g.records.size(), 1);
        std::vector<int32_t>& mine = c.records.back();
        const size_t base = level_of.size();
        level_of.resize(base + g.records.size(), 1);
        if (stopped || g.fixed) {
            stopped = true;
            continue;
        }
        for (int32_t s : g.segment) {
            bound = std::min(bound, s);
            stopped = stopped || s <= 1;
        }
        if (stopped)
            continue;
        c.segment.back() = bound;
        for (size_t r = 0; r < g.records.size(); ++r) {
            const VecMoveRecord& rec = g.records[r];
            int32_t own = bound;
            for (int32_t p : rec.preds)
                own = std::min(own, p >= 0 && (size_t)p < base + r ? level_of[(size_t)p] : 1);
            own = rec.passed_def ? 1 : std::min(own, rec.levels);
            mine[r] = level_of[base + r] = own;
            bound = std::min(bound, own);
        }
        stopped = bound < 2;
    }
    return c;
}

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_vec_transform", line, 1, text, nullptr); }

enum : uint32_t {
    REC_TEMP_FIRST = 1,
    REC_TEMP_SECOND = 2,
    REC_PLACED = 4,
    REC_GROUPED = 8,
    REC_PASSED_DEF = 16,
};

/* One extracted vector-library operation. */
struct Record {
    ILNode* stmt;
    ILNode* op;
    ILNode* first;
    ILNode* second;
    Object* temp;
    /* the use of the temporary that took the operation's place */
    ILNode* temp_use = nullptr;
    /* uses of the temporary that took the places of equal operations */
    std::vector<ILNode*> shared_uses;
    int32_t group = -1;
    std::vector<int32_t> preds;
    uint32_t flags = 0;
    /* taken out of an IF: computed before the IF's branch in every
     * iteration; origin is the statement under the IF that reads it */
    bool speculative = false;
    ILNode* origin = nullptr;
};

struct Group {
    int32_t cut;  /* statement index the records stand before */
    std::vector<int32_t> records;  /* record numbers */
    uint32_t flags = 0;
};

/* The references of one element of the body: a statement, or a region
 * (stmt is its branch, refs those of all its statements). */
struct StmtRefs {
    ILNode* stmt;
    std::vector<ILNode*> refs;
    bool region = false;
};

struct Run {
    Loop* loop = nullptr;
    std::vector<NonSimpleElement> elements;  /* the body in running order, the update aside */
    VecWorkMode mode{};
    Object* control = nullptr;
    std::vector<Record> records;
    std::vector<Group> groups;
    std::vector<StmtRefs> stmts;  /* the body in order, the update aside */
    int64_t work_bytes = 0;
    BBlock* whole = nullptr;      /* the header of the loop kept whole (mode 3) */
};

ILNode* stmt_of_head(const ILNode* h) { return IL_Op(h, 1); }

bool unoptimizable_ref(const ILNode* n)
{
    const RefPoint* r = Dflow_IsRefNode(n) ? RP(n) : nullptr;
    return Hopt_IsFixedAccess(n) || (r && r->Object && Obj_Is(r->Object, OF_IsInvalid));
}

/* A reference of errno, which the library's routines write. */
bool names_errno(const ILNode* n)
{
    const DictSymbol* s = Hopt_GetSymbolOfNode(n);
    return s && s->Ident && s->Ident->length == 5 && !std::memcmp(s->Ident->text, "errno", 5);
}

/* The tree's order the dependence questions can speak for: it holds no
 * reference the optimizer may not move (volatile ones among them) and no
 * call but of the library's routines that the vector library stands for,
 * which read their operands only (the data flow's reference of what a call
 * may touch, on the call, is passed over) and write errno at most. */
bool plain_tree(const ILNode* n, bool* routines)
{
    /* every node of the tree, as the walk of all its nodes reaches them */
    return !IL_AnyNode(n, [routines](const ILNode* x) {
        if (Hopt_IsVecLibRoutineCall(x)) {
            *routines = true;
            return false;
        }
        const ILNode* parent = IL_Parent(x);
        if (parent && Hopt_IsVecLibRoutineCall(parent) && Dflow_IsRefNode(x) && Dflow_IsSideEffectRef(x))
            return false;
        return Hopt_IsCallNode(x) || unoptimizable_ref(x);
    });
}

/* Nothing in the body whose order the dependence questions cannot speak
 * for: plain trees (and, with a library routine among them, no read of
 * errno, which their order would change), no switch inside a region. */
bool body_is_plain(const std::vector<NonSimpleElement>& elements)
{
    bool routines = false, reads_errno = false;
    for (const NonSimpleElement& e : elements)
        for (const ILNode* s : Hopt_NonSimpleElementStmts(e)) {
            if (!plain_tree(s, &routines) || (e.join && s != e.stmt && IL_Kind(s) == IL_SWITCH))
                return false;
            reads_errno = reads_errno || IL_AnyNode(s, names_errno);
        }
    return !(routines && reads_errno);
}

/* The body as elements; false when it is no row of statements and
 * single-entry IF regions ending at the update. */
bool read_elements(Run& run)
{
    return Hopt_GetNonSimpleElements(run.loop, &run.elements) && !run.elements.empty();
}

/* The loop is a simple counting loop of step 1 whose body is a row of
 * statements and IF regions. */
bool qualifies(Loop* d, Run& run)
{
    /* one back edge, from the block that ends in the update */
    if (!d || d->FirstChildLoop || !Hopt_IsDoFormLoop(d) || !d->LoopHeader || !d->BackEdgeList ||
        d->BackEdgeList->next)
        return false;
    if (Hopt_IsLoopLengthConst(d) && Hopt_GetConstLoopLength(d) < opt_hopt_min_vec_size)
        return false;
    int64_t step = 0;
    if (!Hopt_IsControlVarInduction(d) || !Hopt_IsSimpleInductionLoop(d) || !Hopt_IsInitialValueInvariant(d) ||
        !Hopt_GetLoopConstStep(d, &step) || step != 1)
        return false;
    /* every loop made runs the same trips only when the body leaves the
     * limit alone */
    const ILNode* limit = Hopt_GetLoopTerminationTest(d);
    if (!limit || !Hopt_IsLoopInvariantExp(limit, d))
        return false;
    ILNode* init = Hopt_GetLoopInitStmt(d);
    if (!init || IL_GetBBlockOfNode(init) != Hopt_GetLoopEntryBBlock(d) ||
        Hopt_TreeHasDefOrUnoptVar(Hopt_GetLoopInitialValue(d)))
        return false;
    if (Hopt_CountStmtsInBBlock(d->LoopHeader) != 1 || BBlock_NumSucc(d->LoopHeader) != 2)
        return false;
    BBlock* latch = Hopt_GetLoopLatch(d);
    Object* control = Hopt_GetLoopControlVar(d);
    if (!latch || !latch->Ext || !control || Obj_Is(control, OF_HasAlias) ||
        BBlock_GetEndStmt(latch, 0) != Hopt_GetLoopUpdateStmt(d))
        return false;
    CflowUpdateScope(8);
    run.loop = d;
    return read_elements(run) && body_is_plain(run.elements);
}

/* The statements that run in every iteration, in order (those of the IF
 * regions aside). */
std::vector<ILNode*> body_stmts(const Run& run)
{
    std::vector<ILNode*> out;
    for (const NonSimpleElement& e : run.elements)
        if (!e.join)
            out.push_back(e.stmt);
    return out;
}

/* Every statement of the body, the regions' included. */
std::vector<ILNode*> all_stmts(const Run& run)
{
    std::vector<ILNode*> out;
    for (const NonSimpleElement& e : run.elements)
        for (ILNode* s : Hopt_NonSimpleElementStmts(e))
            out.push_back(s);
    return out;
}

/* The references of the tree; a library routine's call has the data
 * flow's reference of what a call may touch, which it does not. */
std::vector<ILNode*> refs_of(ILNode* stmt)
{
    std::vector<ILNode*> out;
    IL_VisitPreOrder(stmt, [&](ILNode* n) {
        if (Dflow_IsRefNode(n) && RP(n) && RP(n)->Object &&
            !(Dflow_IsSideEffectRef(n) && Hopt_IsVecLibRoutineCall(IL_Parent(n))))
            out.push_back(n);
    });
    return out;
}

/* The definition's value reaches at most one use, by its dependences;
 * an Object whose data flow is stale is analysed again first. */
bool single_flow_use(ILNode* def)
{
    Object* o = RP(def) ? RP(def)->Object : nullptr;
    if (!o)
        return false;
    if (o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
    if (Obj_Is(o, OF_IsInvalid) || o->AnalysisLevel != FULL_DEPENDENCE)
        return false;
    int32_t flows = 0;
    for (const Dependence* d = RP(def)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE)
            ++flows;
    return flows <= 1;
}

/* Assignments of a variable from a variable, from an element that the
 * loop's control variable indexes, or of a value that reaches one use
 * are substituted forward. */
void forward_substitute(Run& run)
{
    for (ILNode* s : body_stmts(run)) {
        ILNode* lhs = nullptr;
        ILNode* rhs = nullptr;
        if (!Hopt_GetAssignOperands(s, &lhs, &rhs) || !lhs || !rhs || !Hopt_IsOptVarNode(lhs))
            continue;
        if (!Hopt_IsOptVarNode(rhs) && !Hopt_IsLoopIndexedArrayElement(rhs, run.loop) && !single_flow_use(lhs))
            continue;
        HoptSubstHead* records = Forward_Substitution(s, run.loop);
        if (!records)
            continue;
        Hopt_SubstitutionList = Hopt_ConcatList(Hopt_SubstitutionList, records);
        Hopt_ReportTransformation("ループ内の前方代入", true, run.loop, nullptr);
        Hopt_ResetLoopNestInfo(run.loop);
    }
}

int64_t element_bytes(const Object* o) { return o->ObjectSize > 0 ? o->ObjectSize : Attr_ByteSize(o->Type); }

/* A temporary of the node's type, registered as a work-array candidate. */
Object* new_temp(Run& run, const ILNode* like, bool forced)
{
    Object* t = Create_Temp_Object(IL_GetNodeType(like), 1);
    RegisterObjectToReanalyze(t);
    Vec_RegisterWorkArrayCandidate(t, element_bytes(t) * run.mode.length, forced);
    return t;
}

/* t = value before the statement; value's place (when it had one) gets a
 * use of t. */
ILNode* assign_to_temp(Object* t, ILNode* value, ILNode* before)
{
    ILNode* def = Make_Ref_Node_Of_Object(t, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetNodeType(assign, IL_GetNodeType(def).Attribute, IL_GetNodeType(def).TypeCode);
    IL_SetOp(assign, 1, def);
    IL_SetParent(def, assign);
    IL_SetOp(assign, 2, value);
    IL_SetParent(value, assign);
    Hopt_InsertStmtBefore(assign, before);
    Register_RefPoints_Of_Tree(assign);
    return assign;
}

ILNode* take_into_temp(Object* t, ILNode* node, ILNode* before, ILNode** use_out = nullptr)
{
    ILNode* use = Make_Ref_Node_Of_Object(t, REF_USE);
    Hopt_ReplaceNode(node, use, 0);
    Register_RefPoints_Of_Tree(use);
    if (use_out)
        *use_out = use;
    return assign_to_temp(t, node, before);
}

/* The operations go back where they were taken from, the newest first (an
 * older one may stand inside it), and their assignments go. */
void put_back_extractions(Run& run)
{
    for (auto r = run.records.rbegin(); r != run.records.rend(); ++r) {
        if (!r->temp || !r->temp_use)
            continue;
        for (ILNode* use : r->shared_uses) {
            ILNode* copy = IL_CopyTree(r->op);
            Hopt_ReplaceNode(use, copy, 0);
            IL_FreeTree(use);
            Register_RefPoints_Of_Tree(copy);
        }
        Hopt_ReplaceNode(r->temp_use, r->op, 0);
        IL_FreeTree(r->temp_use);
        for (ILNode* ref : refs_of(r->op))
            RegisterObjectToReanalyze(RP(ref)->Object);
        Hopt_RemoveStmt(r->stmt);
        RegisterObjectToReanalyze(r->temp);
    }
    Reanalyze_Registered_Objects();
}

bool may_meet(const ILNode* p, const ILNode* q);

bool holds_extraction_temp(const Run& run, ILNode* tree)
{
    for (ILNode* ref : refs_of(tree))
        for (const Record& r : run.records)
            if (r.temp && RP(ref)->Object == r.temp)
                return true;
    return false;
}

/* The same operation of the same values: array elements count as equal
 * when their bases and subscripts are. */
bool same_operation(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return a == b;
    if (IL_Kind(a) == IL_SUBSCRIPT_INDEX || IL_Kind(b) == IL_SUBSCRIPT_INDEX)
        return Hopt_IsSameAccess(a, b);
    if (!Hopt_IsSameNode(a, b))
        return false;
    return IL_HasWalkableShape(a) && IL_Shape(a) != IL_SHAPE_LIST &&
           IL_AllChildPairs(a, b, [](const ILNode* x, const ILNode* y) { return same_operation(x, y); });
}

/* Nothing from the record's statement up to the statement s (both
 * included, in running order, the regions between with all their
 * statements) may define what the operation reads: the value computed
 * there still holds in s, both running in every iteration. */
bool value_still_holds(const Run& run, const Record& r, const ILNode* s)
{
    const std::vector<ILNode*> reads = refs_of(r.op);
    bool between = false;
    for (ILNode* t : all_stmts(run)) {
        if (t == r.stmt)
            between = true;
        if (!between)
            continue;
        for (ILNode* ref : refs_of(t))
            if (RP_IsDef(RP(ref)) || RP_Kind(RP(ref)) != REF_USE)
                for (ILNode* read : reads)
                    if (may_meet(ref, read))
                        return false;
        if (t == s)
            return true;
    }
    return false;
}

/* An earlier extraction of an equal operation whose value still holds at
 * the statement takes the node's place through its temporary (made now
 * when it stood as a whole statement).  Answers whether it did. */
bool share_equal_operation(Run& run, ILNode* n, ILNode* s)
{
    if (run.mode.mode == 0 || holds_extraction_temp(run, n))
        return false;
    for (Record& r : run.records) {
        if (!same_operation(r.op, n) || holds_extraction_temp(run, r.op) || !value_still_holds(run, r, s))
            continue;
        if (!r.temp) {
            r.temp = new_temp(run, r.op, false);
            r.stmt = take_into_temp(r.temp, r.op, r.stmt, &r.temp_use);
        }
        ILNode* use = Make_Ref_Node_Of_Object(r.temp, REF_USE);
        for (ILNode* ref : refs_of(n))
            RegisterObjectToReanalyze(RP(ref)->Object);
        Hopt_ReplaceNode(n, use, 0);
        IL_FreeTree(n);
        Register_RefPoints_Of_Tree(use);
        r.shared_uses.push_back(use);
        return true;
    }
    return false;
}

/* Every element the tree reads is read or written by a statement that
 * runs in every iteration (the same access), and nothing else in it can
 * trap or touch memory: scalars, constants and arithmetic, floating
 * divisions only. */
bool reads_only_what_always_runs(const ILNode* x, const std::vector<ILNode*>& always)
{
    if (IL_Kind(x) == IL_SUBSCRIPT_INDEX)
        return std::any_of(always.begin(), always.end(), [x](const ILNode* a) { return Hopt_IsSameAccess(a, x); });
    if (Hopt_IsCallNode(x) || IL_Kind(x) == IL_INDIRECT || ((IL_Kind(x) == IL_DIV || IL_Kind(x) == IL_MOD) && !Hopt_HasFloatType(x)))
        return false;
    if (Dflow_IsRefNode(x) && !Hopt_IsOptVarNode(x))
        return false;
    if (!IL_HasWalkableShape(x))
        return false;
    bool ok = true;
    IL_ForEachChild(x, [&](const ILNode* c) { ok = ok && reads_only_what_always_runs(c, always); });
    return ok;
}

/* The operation n under the IF region e may be computed before the IF's
 * branch in every iteration: it is a floating division (vec_speculative_div),
 * it reads no element that the loop would not read anyway, and nothing in
 * the region writes what it reads, so that it sees the values it saw
 * under the IF. */
bool may_speculate(const Run& run, const NonSimpleElement& e, const ILNode* n)
{
    if (IL_Kind(n) != IL_DIV || !opt_hopt_vec_speculative_div)
        return false;
    std::vector<ILNode*> always;
    for (const NonSimpleElement& other : run.elements)
        IL_VisitPreOrder(other.stmt, [&](ILNode* x) {
            if (IL_Kind(x) == IL_SUBSCRIPT_INDEX)
                always.push_back(x);
        });
    if (!reads_only_what_always_runs(n, always))
        return false;
    const std::vector<ILNode*> reads = refs_of(const_cast<ILNode*>(n));
    for (ILNode* t : Hopt_NonSimpleElementStmts(e))
        for (ILNode* ref : refs_of(t))
            if (RP_IsDef(RP(ref)) || RP_Kind(RP(ref)) != REF_USE)
                for (ILNode* read : reads)
                    if (may_meet(ref, read))
                        return false;
    return true;
}

/* A block under the IF of region e is speculative when climbing from it
 * through first predecessors, along taken, not-taken or unconditional
 * edges, reaches the IF's block within vec_max_if_nest_depth steps. */
bool speculative_block(const NonSimpleElement& e, const BBlock* b)
{
    for (int32_t steps = 0; b && steps < opt_hopt_vec_max_if_nest_depth; ++steps) {
        const BBlockEdge* first = b->HeadPredList;
        const BBlock* pred = first ? first->BBlock_ : nullptr;
        /* the kind is the one the predecessor's own edge record holds */
        const BBlockEdge* edge = pred ? pred->HeadSuccList : nullptr;
        while (edge && edge->BBlock_ != b)
            edge = edge->Next;
        if (!edge || (edge->Kind != EDGE_TAKEN && edge->Kind != EDGE_NOT_TAKEN && edge->Kind != EDGE_UNCOND))
            return false;
        b = pred;
        if (b == e.block)
            return true;
        if (std::find(e.region.begin(), e.region.end(), b) == e.region.end())
            return false;
    }
    return false;
}

/* The extraction of one statement's vector-library operations; under_if is the
 * IF region the statement stands under (null: it runs in every
 * iteration). */
void extract_from(Run& run, ILNode* s, const NonSimpleElement* under_if)
{
    ILNode* lhs = nullptr;
    ILNode* rhs = nullptr;
    if (!Hopt_GetAssignOperands(s, &lhs, &rhs) || !rhs)
        return;
    std::vector<ILNode*> nodes;
    if (opt_hopt_vec_divide_stmt)
        IL_VisitPostOrder(rhs, [&](ILNode* n) { nodes.push_back(n); });
    else
        nodes.push_back(rhs);
    for (ILNode* n : nodes) {
        HoptVecLibOperation op{};
        if (!Hopt_ClassifyVecLibOperation(n, run.loop, &op))
            continue;
        const bool vectors = op.first_is_vector && (!op.second || op.second_is_vector);
        if (!opt_hopt_vec_divide_stmt && (!op.statement_form || !vectors))
            continue;
        if (Hopt_IsLoopInvariantExp(n, run.loop))
            continue;
        if (share_equal_operation(run, n, s))
            continue;
        Record r{};
        r.op = n;
        r.first = op.first;
        r.second = op.second;
        if (under_if) {
            if (run.mode.mode == 0 || !may_speculate(run, *under_if, n))
                continue;
            r.temp = new_temp(run, n, false);
            r.stmt = take_into_temp(r.temp, n, under_if->stmt, &r.temp_use);
            r.speculative = true;
            r.origin = s;
        } else if (!op.statement_form) {
            /* no work array can hold the temporary's values */
            if (run.mode.mode == 0)
                continue;
            r.temp = new_temp(run, n, false);
            r.stmt = take_into_temp(r.temp, n, s, &r.temp_use);
        } else {
            r.stmt = s;
        }
        auto invariant_operand = [&](ILNode* operand, int32_t is_vector) {
            if (!operand || is_vector)
                return false;
            if (Hopt_IsOptVarNode(operand) && RP(operand) &&
                Vec_ScalarExpansionTest(RP(operand)->Object, run.loop, run.mode) >= 0)
                return false;
            return true;
        };
        if (invariant_operand(r.first, op.first_is_vector))
            r.flags |= REC_TEMP_FIRST;
        if (invariant_operand(r.second, op.second_is_vector))
            r.flags |= REC_TEMP_SECOND;
        run.records.push_back(r);
    }
}

/* The statements the extraction looks at, in order, each with the IF
 * region it stands under (null: it runs in every iteration). */
std::vector<std::pair<ILNode*, NonSimpleElement>> extraction_stmts(const Run& run)
{
    std::vector<std::pair<ILNode*, NonSimpleElement>> out;
    for (const NonSimpleElement& e : run.elements) {
        if (!e.join) {
            out.push_back({e.stmt, NonSimpleElement{}});
            continue;
        }
        if (!opt_hopt_vec_speculative)
            continue;
        for (BBlock* b : e.region)
            if (speculative_block(e, b))
                for (const ILNode* h : IL_Stmts(b))
                    out.push_back({stmt_of_head(h), e});
    }
    return out;
}

void extract(Run& run)
{
    for (auto& [s, region] : extraction_stmts(run)) {
        extract_from(run, s, region.join ? &region : nullptr);
        /* the temporaries' assignments stand in the row from now on */
        if (!read_elements(run))
            fail(__LINE__, "ループ本体の形が変わった");
    }
}

ILNode* move_before(ILNode* s, ILNode* position);

/* vec_lib_opt: the blocks the extraction looks at are simplified first
 * (constants folded, algebraic identities applied), so that operations
 * appear in the forms the classifier takes.  False when the body is no
 * longer one the transformation can take. */
bool simplify_blocks(Run& run)
{
    Reanalyze_Registered_Objects();
    std::vector<BBlock*> blocks;
    for (auto& [s, region] : extraction_stmts(run)) {
        BBlock* b = IL_GetBBlockOfNode(s);
        if (b && std::find(blocks.begin(), blocks.end(), b) == blocks.end())
            blocks.push_back(b);
    }
    for (BBlock* b : blocks)
        ApplyAlgebraToStmt(b);
    Reanalyze_Registered_Objects();
    CflowUpdateScope(9);
    return read_elements(run) && body_is_plain(run.elements);
}

/* A speculative record left out of every group goes back under its IF,
 * unless a statement other than the one it came from reads its temporary
 * (an equal operation that took it, or an operation taken out of the same
 * statement around it): that one counts on the value in every iteration. */
void unhoist_ungrouped(Run& run)
{
    if (!read_elements(run))
        fail(__LINE__, "ループ本体の形が変わった");
    for (Record& r : run.records) {
        if (!r.speculative || r.group >= 0)
            continue;
        bool read_elsewhere = false;
        for (ILNode* t : all_stmts(run))
            if (t != r.stmt && t != r.origin)
                for (ILNode* ref : refs_of(t))
                    read_elsewhere = read_elsewhere || RP(ref)->Object == r.temp;
        if (!read_elsewhere)
            r.stmt = move_before(r.stmt, r.origin);
    }
}

int32_t index_of(const Run& run, const ILNode* stmt)
{
    for (size_t k = 0; k < run.stmts.size(); ++k)
        if (run.stmts[k].stmt == stmt)
            return (int32_t)k;
    return -1;
}

/* The two references may touch one location. */
bool may_meet(const ILNode* p, const ILNode* q)
{
    const Object* a = RP(p)->Object;
    const Object* b = RP(q)->Object;
    return a == b || (Obj_Is(a, OF_HasAlias) && Obj_Is(b, OF_HasAlias));
}

bool is_array(const Object* o) { return o->Kind == OBJ_ARRAY; }

/* The pair test of the ordering: for arrays the distance bounds of a
 * possible dependence, for others whether a definition is involved. */
bool conflict(Run& run, ILNode* p, ILNode* q, bool between, bool later)
{
    /* two reads never constrain an order */
    if (!RP_IsDef(RP(p)) && !RP_IsDef(RP(q)))
        return false;
    const Object* o = RP(p)->Object;
    if (is_array(o) && is_array(RP(q)->Object)) {
        int32_t lo = 0, hi = 0;
        if (!Get_Array_Dependence_In_Loop(p, q, run.loop, &lo, &hi))
            return false;
        return (between && lo < 1) || (later && hi > 0);
    }
    if (!RP_IsDef(RP(p)) && !RP_IsDef(RP(q)))
        return false;
    return !Vec_IsWorkArrayCandidate(o) || between;
}

void order_records(Run& run)
{
    const size_t n = run.records.size();
    std::vector<std::vector<ILNode*>> refs(n);
    for (size_t k = 0; k < n; ++k)
        refs[k] = refs_of(run.records[k].stmt);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b) {
            if (a == b)
                continue;
            bool follows = false;
            for (ILNode* r1 : refs[a]) {
                for (ILNode* r2 : refs[b])
                    if (RP(r1)->Object != run.control && may_meet(r1, r2) && conflict(run, r1, r2, b > a, true)) {
                        follows = true;
                        break;
                    }
                if (follows)
                    break;
            }
            if (follows)
                run.records[b].preds.push_back((int32_t)a);
        }
}

std::vector<VecGroupPlan> plans_of(const Run& run, const std::vector<Group>& groups)
{
    std::vector<VecGroupPlan> plans;
    for (const Group& g : groups) {
        VecGroupPlan p{g.cut, {}};
        for (int32_t r : g.records)
            p.records.push_back(index_of(run, run.records[(size_t)r].stmt));
        plans.push_back(p);
    }
    return plans;
}

bool lies_in(const ILNode* tree, const ILNode* node)
{
    return tree && IL_AnyNode(tree, [node](const ILNode* n) { return n == node; });
}

/* A scalar that the statement x of the run just before a group's cut sets
 * and that an operand of one of the group's records reads (q) need not
 * cross the cut: the operand is computed into a work array at the end of
 * that run instead, where it sees the same value.  Nothing from the
 * group's loops on may write the scalar then.  Answers the operand's flag
 * (0: no such case). */
uint32_t operand_temp_flag(const Run& run, const std::vector<Group>& groups, const VecArrangement& a, size_t x,
                           size_t y, const ILNode* q)
{
    if (run.mode.mode == 0 || RP_IsDef(RP(q)) || RP_Kind(RP(q)) != REF_USE)
        return 0;
    /* the statement that sets the scalar must be one of a run, not one of
     * a group (its loop then ends before the operand's) */
    for (const Group& g : groups)
        for (int32_t rec : g.records)
            if (run.records[(size_t)rec].stmt == run.stmts[x].stmt)
                return 0;
    for (const Group& g : groups) {
        if (g.records.empty())
            continue;
        const int32_t first = index_of(run, run.records[(size_t)g.records.front()].stmt);
        for (int32_t rec : g.records) {
            const Record& r = run.records[(size_t)rec];
            if (r.stmt != run.stmts[y].stmt)
                continue;
            const uint32_t flag = lies_in(r.first, q) ? REC_TEMP_FIRST : lies_in(r.second, q) ? REC_TEMP_SECOND : 0u;
            if (!flag || first < 0 || a.part[x] != a.part[(size_t)first] - 1)
                return 0;
            const Object* o = RP(q)->Object;
            for (size_t k = 0; k < run.stmts.size(); ++k) {
                if (a.part[k] < a.part[(size_t)first])
                    continue;
                for (const ILNode* ref : run.stmts[k].refs)
                    if (RP(ref)->Object == o && (RP_IsDef(RP(ref)) || RP_Kind(RP(ref)) != REF_USE))
                        return 0;
            }
            return flag;
        }
    }
    return 0;
}

/* Whether the loops of the arrangement keep every dependence of the loop:
 * a statement x in an earlier loop than y must not need a value or an
 * order that y's iterations give it.  A scalar whose value would cross a
 * loop must become a work array; the size of those newly accepted is added
 * to *extra.  Operands that must go to work arrays instead get their flags
 * in flags (one word per record). */
bool arrangement_keeps_dependences(Run& run, const std::vector<Group>& groups, int64_t* extra, bool* passed_def,
                                   std::vector<uint32_t>* flags)
{
    const VecArrangement a = Vec_Arrange((int32_t)run.stmts.size(), plans_of(run, groups));
    const size_t n = run.stmts.size();
    flags->assign(run.records.size(), 0);
    for (size_t x = 0; x < n; ++x)
        for (size_t y = 0; y < n; ++y) {
            if (a.part[x] >= a.part[y])
                continue;
            /* y's statement stood before x's: their order in one iteration
             * is reversed */
            const bool reversed = y < x;
            for (ILNode* p : run.stmts[x].refs)
                for (ILNode* q : run.stmts[y].refs) {
                    Object* o = RP(p)->Object;
                    if (o == run.control || RP(q)->Object == run.control || !may_meet(p, q))
                        continue;
                    const bool def = RP_IsDef(RP(p)) || RP_IsDef(RP(q));
                    if (!def)
                        continue;
                    if (is_array(o) && is_array(RP(q)->Object)) {
                        int32_t lo = 0, hi = 0;
                        if (reversed) {
                            int32_t lo2 = 0, hi2 = 0;
                            if (Get_Array_Dependence_In_Loop(q, p, run.loop, &lo, &hi) ||
                                Get_Array_Dependence_In_Loop(p, q, run.loop, &lo2, &hi2))
                                return false;
                        } else if (Get_Array_Dependence_In_Loop(q, p, run.loop, &lo, &hi) && hi > 0) {
                            return false;
                        }
                        if (reversed)
                            *passed_def = true;
                        continue;
                    }
                    if (o != RP(q)->Object)
                        return false;
                    if (!Vec_IsWorkArrayCandidate(o)) {
                        const int64_t size = Vec_ScalarExpansionTest(o, run.loop, run.mode);
                        if (size < 0) {
                            const uint32_t flag = reversed ? 0u : operand_temp_flag(run, groups, a, x, y, q);
                            if (!flag)
                                return false;
                            for (size_t k = 0; k < run.records.size(); ++k)
                                if (run.records[k].stmt == run.stmts[y].stmt)
                                    (*flags)[k] |= flag;
                            continue;
                        }
                        *extra += size;
                    }
                    if (reversed)
                        return false;
                }
        }
    return true;
}

int64_t record_work_size(const Run& run, const Record& r)
{
    int64_t bytes = 0;
    if (r.temp)
        bytes += element_bytes(r.temp) * run.mode.length;
    if (r.flags & REC_TEMP_FIRST)
        bytes += (int64_t)Attr_ByteSize(IL_GetNodeType(r.first)) * run.mode.length;
    if (r.flags & REC_TEMP_SECOND)
        bytes += (int64_t)Attr_ByteSize(IL_GetNodeType(r.second)) * run.mode.length;
    return bytes;
}

void collect_stmts(Run& run)
{
    if (!read_elements(run))
        fail(__LINE__, "ループ本体の形が変わった");
    run.stmts.clear();
    for (const NonSimpleElement& e : run.elements) {
        StmtRefs element{e.stmt, {}, e.join != nullptr};
        for (ILNode* s : Hopt_NonSimpleElementStmts(e))
            for (ILNode* ref : refs_of(s))
                element.refs.push_back(ref);
        run.stmts.push_back(element);
    }
}

/* Tries the record in a group: joined into the last one, or a new one at
 * cut.  Answers whether it joined; *stop when the work arrays would grow
 * past the limit. */
bool try_group(Run& run, int32_t rec, int32_t cut, bool new_group, bool* stop)
{
    std::vector<Group> trial = run.groups;
    if (new_group || trial.empty())
        trial.push_back(Group{cut, {}, 0});
    trial.back().records.push_back(rec);
    int64_t extra = 0;
    bool passed = false;
    std::vector<uint32_t> flags;
    if (!arrangement_keeps_dependences(run, trial, &extra, &passed, &flags))
        return false;
    /* operands newly bound for work arrays count with their records */
    for (size_t k = 0; k < flags.size(); ++k) {
        if (k == (size_t)rec || !(flags[k] & ~run.records[k].flags))
            continue;
        Record more = run.records[k];
        more.temp = nullptr;
        more.flags = flags[k] & ~run.records[k].flags;
        extra += record_work_size(run, more);
    }
    Record with = run.records[(size_t)rec];
    with.flags |= flags[(size_t)rec];
    const int64_t total = run.work_bytes + record_work_size(run, with) + extra;
    if (total > (int64_t)opt_hopt_max_work_size * 1024) {
        *stop = true;
        return false;
    }
    run.work_bytes = total;
    if (new_group && passed)
        trial.back().flags |= 1;
    run.groups = trial;
    for (size_t k = 0; k < flags.size(); ++k)
        run.records[k].flags |= flags[k];
    Record& r = run.records[(size_t)rec];
    r.group = (int32_t)run.groups.size() - 1;
    r.flags |= REC_GROUPED | (passed ? (uint32_t)REC_PASSED_DEF : 0u);
    return true;
}

void group_records(Run& run)
{
    collect_stmts(run);
    order_records(run);
    std::vector<std::vector<int32_t>> preds;
    for (const Record& r : run.records)
        preds.push_back(r.preds);
    int32_t cut = 0;
    for (int32_t rec : Vec_TopologicalOrder(preds)) {
        Record& r = run.records[(size_t)rec];
        r.flags |= REC_PLACED;
        /* an operand that does not vary needs a work array too */
        if ((r.flags & (REC_TEMP_FIRST | REC_TEMP_SECOND)) && run.mode.mode == 0)
            continue;
        const int32_t at = index_of(run, r.stmt);
        if (at < 0)
            fail(__LINE__, "抽出した文がループ本体にない");
        const Group* current = run.groups.empty() ? nullptr : &run.groups.back();
        bool may_try = !current || !(r.flags & (REC_TEMP_FIRST | REC_TEMP_SECOND));
        if (current && !may_try)
            may_try = std::none_of(r.preds.begin(), r.preds.end(),
                                   [&](int32_t p) { return run.records[(size_t)p].group == (int32_t)run.groups.size() - 1; });
        bool stop = false;
        if (may_try && try_group(run, rec, cut, false, &stop))
            continue;
        if (stop)
            break;
        /* the new cut is the statement itself; cuts keep their order */
        if (at < cut || !try_group(run, rec, at, true, &stop)) {
            if (stop)
                break;
            continue;
        }
        cut = at;
    }
}

/* Moves a statement to stand before another; the order of its
 * references among the block's others is found again by re-analysis. */
ILNode* move_before(ILNode* s, ILNode* position)
{
    ILNode* moved = BBLOCK_NODE_EXTRACT(s);
    Hopt_InsertStmtBefore(moved, position);
    for (ILNode* r : refs_of(moved))
        RegisterObjectToReanalyze(RP(r)->Object);
    return moved;
}

ILNode* next_in_block(const ILNode* s)
{
    const ILNode* h = IL_GetStmtHead(s);
    const ILNode* n = h ? IL_NextElement(h) : nullptr;
    return n ? stmt_of_head(n) : nullptr;
}

/* Operands that do not vary go to temporaries computed ahead of the group,
 * then the group's records are moved together in front of its cut.  The
 * first statement of each group is kept in first_of. */
void place_groups(Run& run, std::vector<ILNode*>* first_of)
{
    const std::vector<ILNode*> at_cut = [&] {
        std::vector<ILNode*> v;
        for (const Group& g : run.groups)
            v.push_back((size_t)g.cut < run.stmts.size() ? run.stmts[(size_t)g.cut].stmt
                                                          : Hopt_GetLoopUpdateStmt(run.loop));
        return v;
    }();
    for (size_t g = 0; g < run.groups.size(); ++g) {
        ILNode* cut = at_cut[g];
        ILNode* previous = nullptr;
        for (int32_t rec : run.groups[g].records) {
            Record& r = run.records[(size_t)rec];
            for (int32_t bit = 0; bit < 2; ++bit) {
                ILNode* operand = bit ? r.second : r.first;
                if (!(r.flags & (bit ? REC_TEMP_SECOND : REC_TEMP_FIRST)) || !operand)
                    continue;
                Object* t = new_temp(run, operand, true);
                /* ahead of the group: before its first record */
                ILNode* ahead = previous ? (*first_of)[g] : (r.stmt == cut ? r.stmt : cut);
                take_into_temp(t, operand, ahead);
            }
            if (!previous) {
                if (r.stmt != cut)
                    r.stmt = move_before(r.stmt, cut);
                first_of->push_back(r.stmt);
            } else if (next_in_block(previous) != r.stmt) {
                /* the first record may be the last statement of its block */
                ILNode* moved = BBLOCK_NODE_EXTRACT(r.stmt);
                Hopt_InsertStmtAfter(moved, previous);
                for (ILNode* ref : refs_of(moved))
                    RegisterObjectToReanalyze(RP(ref)->Object);
                r.stmt = moved;
            }
            previous = r.stmt;
        }
    }
}

/* --- the outward move -------------------------------------------------------- */

/* What an enclosing loop defines, by statement; opaque when it holds
 * something whose effects its references do not show (a call, a
 * reference the optimizer may not move). */
struct EnclosingDefs {
    Loop* loop = nullptr;
    bool opaque = false;
    std::vector<std::pair<ILNode*, ILNode*>> defs;  /* statement, reference */
};

/* The loop's blocks, its inner loops' among them (a loop's own list
 * holds only the blocks no inner loop owns). */
void add_blocks_of(const Loop* l, std::vector<BBlock*>* out)
{
    for (const BBlockListNode* n = Loop_Blocks(l); n; n = n->next)
        if (n->block)
            out->push_back(n->block);
    for (const Loop* child = l->FirstChildLoop; child; child = child->NextLoop)
        add_blocks_of(child, out);
}

std::vector<BBlock*> blocks_of(const Loop* l)
{
    std::vector<BBlock*> out;
    add_blocks_of(l, &out);
    return out;
}

EnclosingDefs defs_of(Loop* l)
{
    EnclosingDefs e;
    e.loop = l;
    for (BBlock* b : blocks_of(l))
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* s = stmt_of_head(head);
            if (!s)
                continue;
            if (IL_AnyNode(s, Hopt_IsCallNode) || IL_AnyNode(s, unoptimizable_ref))
                e.opaque = true;
            for (ILNode* r : refs_of(s))
                if (RP_IsDef(RP(r)) || RP_Kind(RP(r)) != REF_USE)
                    e.defs.emplace_back(s, r);
        }
    return e;
}

/* The loop's initial value and limit do not change in o. */
bool bounds_invariant_in(const Loop* l, const Loop* o)
{
    const ILNode* init = Hopt_GetLoopInitialValue(l);
    const ILNode* limit = Hopt_GetLoopLimitExp(l);
    return init && limit && Hopt_IsLoopInvariantExp(init, o) && Hopt_IsLoopInvariantExp(limit, o);
}

/* A counting loop of one back edge whose initialization stands in the block
 * that enters it: a loop can be put in front of it. */
bool may_be_target(Loop* o)
{
    if (!o || !o->LoopHeader || !o->BackEdgeList || o->BackEdgeList->next || !Hopt_IsDoFormLoop(o) ||
        !Hopt_IsSimpleInductionLoop(o) || !Hopt_IsInitialValueInvariant(o))
        return false;
    ILNode* init = Hopt_GetLoopInitStmt(o);
    return init && IL_GetBBlockOfNode(init) == Hopt_GetLoopEntryBBlock(o);
}

/* The control variable is read or written in the loop only inside the
 * innermost loop and by its initialization: a copy run in front of the loop leaves it as the
 * innermost loop's first run there would set it anyway. */
bool control_stays_inside(const Run& run, const Loop* o)
{
    const ILNode* init = Hopt_GetLoopInitStmt(run.loop);
    for (BBlock* b : blocks_of(o)) {
        if (Hopt_IsBBlockInLoop(b, run.loop))
            continue;
        for (ILNode* head : IL_Stmts(b))
            for (ILNode* r : stmt_of_head(head) == init ? std::vector<ILNode*>{} : refs_of(stmt_of_head(head)))
                if (RP(r)->Object == run.control || (Obj_Is(RP(r)->Object, OF_HasAlias) && Obj_Is(run.control, OF_HasAlias)))
                    return false;
    }
    return true;
}

/* The enclosing loops a loop of the body may be put in front of, I's
 * parent first: each a counting loop in which the bounds of every loop
 * down to the innermost do not change, the innermost on its first-child
 * chain.  Work arrays that hold a whole trip (no pass of the software
 * loop control, none taken at run time) only: a loop in front of the
 * enclosing one fills them once for all its iterations. */
std::vector<Loop*> movable_levels(const Run& run, Loop* nest)
{
    std::vector<Loop*> out;
    if (!opt_hopt_vec_move || run.mode.mode != 1)
        return out;
    /* the copies take the innermost loop's entry block with them */
    if (Hopt_CountStmtsInBBlock(Hopt_GetLoopEntryBBlock(run.loop)) != 1)
        return out;
    for (Loop* c = run.loop; c != nest && c->ParentLoop;) {
        Loop* o = c->ParentLoop;
        int64_t step = 0;
        if (!may_be_target(o) || !Hopt_GetLoopConstStep(c, &step) || o->FirstChildLoop != c)
            break;
        bool invariant = true;
        for (const Loop* l = c; l && invariant; l = l->FirstChildLoop)
            invariant = bounds_invariant_in(l, o);
        if (!invariant || !control_stays_inside(run, o))
            break;
        out.push_back(o);
        c = o;
    }
    return out;
}

/* How many loops out the element's statements may go: up to the first
 * enclosing loop that defines something they read or write (the control
 * variable aside).  A scalar that becomes a work array and that only the
 * element itself sets does not hold it back: its values are the same in
 * every trip of the enclosing loop once nothing it reads changes there. */
int32_t element_levels(const Run& run, size_t k, const std::vector<EnclosingDefs>& enclosing)
{
    const std::vector<ILNode*> own = Hopt_NonSimpleElementStmts(run.elements[k]);
    const std::vector<ILNode*>& refs = run.stmts[k].refs;
    int32_t n = 1;
    for (const EnclosingDefs& e : enclosing) {
        if (e.opaque)
            break;
        bool defined = false;
        for (const auto& [t, d] : e.defs) {
            if (std::find(own.begin(), own.end(), t) != own.end() && Vec_IsWorkArrayCandidate(RP(d)->Object) &&
                RP_IsDef(RP(d)) && RP_Kind(RP(d)) == REF_DEFINE)
                continue;
            for (ILNode* r : refs)
                if (RP(r)->Object != run.control && may_meet(r, d)) {
                    defined = true;
                    break;
                }
            if (defined)
                break;
        }
        if (defined)
            break;
        ++n;
    }
    return n;
}

/* The level of every loop the distribution makes, in running order, from
 * the loop starts (element indices) and the groups. */
std::vector<int32_t> outward_levels(Run& run, Loop* nest, const std::vector<ILNode*>& first_of,
                                    const std::vector<int32_t>& starts)
{
    std::vector<int32_t> levels(starts.size() + 1, 1);
    const std::vector<Loop*> outer = movable_levels(run, nest);
    if (outer.empty())
        return levels;
    std::vector<EnclosingDefs> enclosing;
    for (Loop* o : outer)
        enclosing.push_back(defs_of(o));
    const int32_t available = (int32_t)outer.size() + 1;
    std::vector<VecMoveGroup> groups;
    std::vector<int32_t> number_of(run.records.size(), -1);
    int32_t numbered = 0;
    for (const Group& g : run.groups)
        for (int32_t rec : g.records)
            number_of[(size_t)rec] = numbered++;
    size_t from = 0;
    for (size_t g = 0; g < run.groups.size(); ++g) {
        VecMoveGroup mg;
        mg.fixed = (run.groups[g].flags & 1) != 0;
        const int32_t first = index_of(run, first_of[g]);
        if (first < 0)
            fail(__LINE__, "抽出した文がループ本体にない");
        for (size_t k = from; k < (size_t)first; ++k)
            mg.segment.push_back(element_levels(run, k, enclosing));
        size_t k = (size_t)first;
        for (int32_t rec : run.groups[g].records) {
            const Record& r = run.records[(size_t)rec];
            if (k >= run.stmts.size() || run.stmts[k].stmt != r.stmt)
                fail(__LINE__, "グループの文が並んでいない");
            VecMoveRecord mr;
            mr.levels = element_levels(run, k, enclosing);
            mr.passed_def = (r.flags & REC_PASSED_DEF) != 0;
            for (int32_t p : r.preds)
                if (run.records[(size_t)p].group >= 0)
                    mr.preds.push_back(number_of[(size_t)p]);
            mg.records.push_back(mr);
            ++k;
        }
        from = k;
        groups.push_back(mg);
    }
    const VecMoveChoice choice = Vec_ChooseOutwardLevels(available, groups);
    /* the loop of each element, then the level of each loop */
    std::vector<int32_t> level_of_element(run.stmts.size(), 1);
    from = 0;
    for (size_t g = 0; g < run.groups.size(); ++g) {
        const size_t first = (size_t)index_of(run, first_of[g]);
        for (size_t k = from; k < first; ++k)
            level_of_element[k] = choice.segment[g];
        for (size_t r = 0; r < run.groups[g].records.size(); ++r)
            level_of_element[first + r] = choice.records[g][r];
        from = first + run.groups[g].records.size();
    }
    std::vector<int32_t> least(levels.size(), INT32_MAX);
    for (size_t k = 0; k < run.stmts.size(); ++k) {
        const size_t loop = (size_t)(std::upper_bound(starts.begin(), starts.end(), (int32_t)k) - starts.begin());
        least[loop] = std::min(least[loop], level_of_element[k]);
    }
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = least[i] == INT32_MAX ? 1 : least[i];
    /* the last loop is the loop itself */
    levels.back() = 1;
    return levels;
}

/* A block with the test that the loop runs at least once, in front of
 * target's entry; taken into next, not taken to target's entry. */
BBlock* trip_guard(Loop* l, BBlock* next, BBlock* skip)
{
    ILNode* count = Hopt_MakeLoopCountExp(l, IL_CopyTree(Hopt_GetLoopInitialValue(l)), 0, 0);
    if (!count)
        fail(__LINE__, "ループ長の式が作れない");
    BBlock* g = BBlock_New();
    BBlock_Connect(g, next, EDGE_TAKEN);
    BBlock_Connect(g, skip, EDGE_NOT_TAKEN);
    ILNode* test = IL_NewNode(IL_IF);
    IL_SetOperand(test, 1, Hopt_MakeCompNode(count, MakeConstNodeOfAttr(Hopt_NodeAttrCode(count), 0), COND_GT));
    Hopt_AppendStmtToBBlock(test, g);
    Register_RefPoints_Of_Tree(test);
    return g;
}

/* Puts the loop in front of the enclosing loop target: the blocks around
 * it are joined where it stood, and the loop runs between the target's
 * entry and that entry's predecessors.  Loops it leaves whose trip count
 * is not a known positive constant guard it, so that it runs only when
 * they would have run it.  What the target's entry computed before the
 * target's initialization goes in front of the loop first. */
void put_in_front(Loop* l, Loop* target, std::vector<BBlock*>* prepared)
{
    BBlock* entry = Hopt_GetLoopEntryBBlock(l);
    BBlock* exit = Hopt_GetLoopExitBBlock(l);
    BBlock* target_entry = Hopt_GetLoopEntryBBlock(target);
    if (!entry || !exit || !target_entry || BBlock_NumSucc(entry) != 1)
        fail(__LINE__, "外側に移すループの形が不正");
    if (std::find(prepared->begin(), prepared->end(), target_entry) == prepared->end()) {
        prepared->push_back(target_entry);
        ILNode* init = Hopt_GetLoopInitStmt(target);
        std::vector<ILNode*> moving;
        for (ILNode* head : IL_Stmts(target_entry))
            if (stmt_of_head(head) != init)
                moving.push_back(stmt_of_head(head));
        if (!moving.empty()) {
            BBlock* c = Hopt_InsertBlockBefore(target_entry);
            for (ILNode* s : moving)
                Hopt_AppendStmtToBBlock(BBLOCK_NODE_EXTRACT(s), c);
        }
    }
    /* the loops it leaves, innermost first */
    std::vector<Loop*> left;
    for (Loop* o = l->ParentLoop; o; o = o->ParentLoop) {
        left.push_back(o);
        if (o == target)
            break;
    }
    BBlock_MovePredEdges(entry, exit);
    BBlock* first = entry;
    for (Loop* o : left)
        if (!Hopt_IsLoopLengthConst(o) || Hopt_GetConstLoopLength(o) < 1)
            first = trip_guard(o, first, target_entry);
    /* the guards' own edges into the target's entry stay */
    std::vector<BBlock*> guards;
    for (BBlock* b = first; b != entry; b = Hopt_GetSuccOfEdgeKind(b, EDGE_TAKEN))
        guards.push_back(b);
    for (BBlock* g : guards)
        BBlock_DeleteEdge(g, target_entry);
    BBlock_MovePredEdges(target_entry, first);
    for (BBlock* g : guards)
        BBlock_Connect(g, target_entry, EDGE_NOT_TAKEN);
    Hopt_RedirectEdge(l->LoopHeader, exit, target_entry);
}

/* Moves the loops made whose level is above 1 in front of their enclosing
 * loops, in running order; answers how many moved. */
int32_t move_outward(Run& run, const std::vector<Loop*>& loops, const std::vector<int32_t>& levels)
{
    std::vector<std::pair<Loop*, Loop*>> moves;
    for (size_t i = 0; i < loops.size() && i < levels.size(); ++i) {
        if (levels[i] < 2)
            continue;
        Loop* target = loops[i];
        for (int32_t up = 1; up < levels[i] && target; ++up)
            target = target->ParentLoop;
        if (!target)
            fail(__LINE__, "移動先のループがない");
        moves.emplace_back(loops[i], target);
    }
    if (moves.empty())
        return 0;
    Loop* cover = Hopt_GetOuterLoopCoveringBackEdges(moves.front().second);
    std::vector<BBlock*> prepared;
    for (const auto& [l, target] : moves)
        put_in_front(l, target, &prepared);
    for (Loop* o = run.loop->ParentLoop; o && o != cover; o = o->ParentLoop) {
        Hopt_SetPerfectlyNestedInParent(o, 0);
        Hopt_InvalidateLoopInfo(o);
    }
    if (cover)
        CflowUpdateLoop(cover, 16);
    else
        CflowUpdateScope(16);
    for (Loop* l : loops) {
        Hopt_InvalidateLoopInfo(l);
        if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(l))
            x->VecTransformDone = 1;
    }
    return (int32_t)moves.size();
}

/* Work arrays for the candidates whose lifetime spans positions. */
int32_t make_work_arrays(Run& run, const std::vector<char>& moved)
{
    collect_stmts(run);
    const std::vector<int32_t> position = Vec_Positions((int32_t)run.stmts.size(), plans_of(run, run.groups));
    std::vector<Object*> objects;
    std::vector<VecWorkRange> ranges;
    for (int32_t k = 0; k < Vec_WorkArrayCandidateCount(); ++k) {
        bool forced = false;
        Object* o = Vec_WorkArrayCandidate(k, &forced);
        VecWorkRange r{};
        r.attr_code = Attr_CodeOfType(o->Type);
        r.first = INT32_MAX;
        r.last = 0;
        r.holds_result = forced;
        bool whole_trip = false;
        for (size_t s = 0; s < run.stmts.size(); ++s)
            for (ILNode* ref : run.stmts[s].refs)
                if (RP(ref)->Object == o) {
                    r.first = std::min(r.first, position[s]);
                    r.last = std::max(r.last, position[s]);
                    whole_trip = whole_trip || (s < moved.size() && moved[s]);
                }
        /* filled in front of an enclosing loop, the array is read through
         * all of its trips: it shares with nothing */
        if (whole_trip && r.last > 0) {
            r.first = 0;
            r.last = INT32_MAX;
        }
        for (const Record& rec : run.records)
            if (rec.temp == o && rec.group >= 0)
                r.holds_result = true;
        if (r.last == 0)
            continue;
        objects.push_back(o);
        ranges.push_back(r);
    }
    const int32_t arrays = Vec_AssignWorkArrays(ranges.data(), (int32_t)ranges.size(), opt_hopt_reuse_work_array != 0);
    if (arrays == 0)
        return 0;
    if (run.mode.mode == 0)
        fail(__LINE__, "ワーク配列が確保できない");
    if (run.mode.mode == 2) {
        Hopt_ApplySoftLoopControl(run.loop);
        Hopt_InvalidateLoopInfo(run.loop);
        CflowUpdateScope(8);
        if (!read_elements(run) || run.elements.size() != run.stmts.size())
            fail(__LINE__, "ループ本体の形が変わった");
    }
    run.whole = Vec_PrepareRunTimeWorkArrays(run.loop, run.mode);
    std::vector<DictSymbol*> made((size_t)arrays, nullptr);
    for (size_t c = 0; c < ranges.size(); ++c) {
        if (!ranges[c].needed)
            continue;
        DictSymbol*& array = made[(size_t)ranges[c].array];
        if (!array)
            array = Vec_NewWorkArray(objects[c], run.mode);
        ILNode* element = Hopt_MakeWorkArrayElement(run.loop, array, objects[c], run.mode.mode == 3);
        std::vector<ILNode*> refs;
        for (ILNode* s : all_stmts(run))
            for (ILNode* ref : refs_of(s))
                if (RP(ref)->Object == objects[c])
                    refs.push_back(ref);
        for (ILNode* ref : refs) {
            if (RP_Type(RP(ref)) != TRUE_REF || (RP_Kind(RP(ref)) != REF_USE && RP_Kind(RP(ref)) != REF_DEFINE))
                fail(__LINE__, "スカラ拡張対象変数の参照点がおかしい");
            ILNode* copy = IL_CopyTree(element);
            Hopt_ReplaceNode(ref, copy, 1);
            Register_RefPoints_Of_Tree(copy);
        }
        IL_FreeTree(element);
        RegisterObjectToReanalyze(objects[c]);
    }
    Vec_FinishRunTimeWorkArrays(run.loop, run.mode, run.whole);
    char name[64];
    std::snprintf(name, sizeof name, "ワーク配列の生成(%dつ)", (int)arrays);
    Hopt_ReportTransformation(name, true, run.loop, nullptr);
    return arrays;
}

/* The elements that start a loop of their own: each group's first
 * statement (unless it starts the body), each later record, and the
 * element after the group's last record.  Element indices, in order. */
std::vector<int32_t> loop_starts(const Run& run, const std::vector<ILNode*>& first_of)
{
    std::vector<int32_t> starts;
    const int32_t n = (int32_t)run.stmts.size();
    for (size_t g = 0; g < run.groups.size(); ++g) {
        int32_t k = index_of(run, first_of[g]);
        if (k < 0)
            fail(__LINE__, "抽出した文がループ本体にない");
        for (size_t r = 0; r < run.groups[g].records.size() && k < n; ++r, ++k)
            if (k > 0 && (starts.empty() || starts.back() != k))
                starts.push_back(k);
        if (k < n && (starts.empty() || starts.back() != k))
            starts.push_back(k);
    }
    return starts;
}

/* One loop per run of elements between the starts: the loop keeps the
 * first, its copies the others in order. */
int32_t distribute(Run& run, const std::vector<int32_t>& starts, std::vector<Loop*>* made)
{
    if (starts.empty())
        return 0;
    std::vector<int32_t> from{0};
    for (int32_t k : starts) {
        if (k <= from.back())
            fail(__LINE__, "分配点の順序がおかしい");
        from.push_back(k);
    }
    const size_t elements = run.elements.size();
    const int32_t count = (int32_t)starts.size();
    Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(run.loop);
    if (!outer || !Hopt_ReplicateLoop(run.loop, count))
        fail(__LINE__, "ループの複製ができない");
    const std::vector<Loop*> loops = Hopt_LoopsInRunningOrder(run.loop, (size_t)count + 1);
    CflowUpdateScope(8);
    std::vector<std::vector<NonSimpleElement>> per_loop(loops.size());
    for (size_t i = 0; i < loops.size(); ++i)
        if (!Hopt_GetNonSimpleElements(loops[i], &per_loop[i]) || per_loop[i].size() != elements)
            fail(__LINE__, "複製したループの形が違う");
    for (size_t i = 0; i < loops.size(); ++i) {
        const size_t keep_from = (size_t)from[i];
        const size_t keep_to = i + 1 < from.size() ? (size_t)from[i + 1] : elements;
        for (size_t k = 0; k < elements; ++k)
            if (k < keep_from || k >= keep_to)
                Hopt_DropNonSimpleElement(per_loop[i][k]);
    }
    CflowUpdateLoop(outer, 16);
    for (Loop* l : loops) {
        Hopt_InvalidateLoopInfo(l);
        if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(l))
            x->VecTransformDone = 1;
    }
    *made = loops;
    return count;
}

/* The loop-diagnosis file tells into how many loops the loop went. */
void write_history(Loop* loop, int32_t loops)
{
    if (!loop->LowLevelLoopInfo_)
        loop->LowLevelLoopInfo_ = CflowNewLowLevelLoopInfo(CflowFuncMemSection);
    auto* t = loop->LowLevelLoopInfo_->Transform;
    if (!t)
        return;
    t->DistributionDone |= 1;
    t->DistributionParts = loops;
}

int finish(int result)
{
    Vec_ClearWorkArrayCandidates();
    Hopt_Timer_Stop("Vec_Transformation");
    return result;
}

}  // namespace

int Vec_Transformation(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    if (!opt_hopt_vec_transform || !nest)
        return 0;
    Loop* inner = Hopt_GetDeepestInnerLoop(nest);
    ExtendedLoopHopt* x = inner ? Hopt_ExtendedLoop(inner) : nullptr;
    if (!x || x->VecTransformDone)
        return 0;
    x->VecTransformDone = 1;
    bool asked = false;
    if (!Hopt_DistributionDirectives(inner, &asked))
        return 0;
    if (!opt_hopt_distribution && !asked)
        return 0;
    Run run;
    if (!qualifies(inner, run))
        return 0;
    Hopt_Timer_Start("Vec_Transformation");
    Vec_ClearWorkArrayCandidates();
    if (opt_hopt_vec_lib_opt && !simplify_blocks(run))
        return finish(0);
    run.control = Hopt_GetLoopControlVar(inner);
    run.mode = Vec_SelectWorkArrayMode(inner);
    Hopt_EnsureSubscriptInfo(inner);
    forward_substitute(run);
    /* what the substitution changed is stale until analysed again */
    Reanalyze_Registered_Objects();
    CflowUpdateScope(8);
    if (!read_elements(run) || !body_is_plain(run.elements))
        return finish(0);
    extract(run);
    if (run.records.empty())
        return finish(0);
    Reanalyze_Registered_Objects();
    Hopt_EnsureSubscriptInfo(inner);
    group_records(run);
    if (run.groups.empty()) {
        put_back_extractions(run);
        return finish(0);
    }
    std::vector<ILNode*> first_of;
    place_groups(run, &first_of);
    unhoist_ungrouped(run);
    Reanalyze_Registered_Objects();
    collect_stmts(run);
    /* the loop starts are found before the work arrays replace statements'
     * references; the statements themselves stay */
    const std::vector<int32_t> before_arrays = loop_starts(run, first_of);
    const std::vector<int32_t> levels = outward_levels(run, nest, first_of, before_arrays);
    std::vector<char> moved(run.stmts.size(), 0);
    for (size_t k = 0; k < run.stmts.size(); ++k) {
        const size_t loop =
            (size_t)(std::upper_bound(before_arrays.begin(), before_arrays.end(), (int32_t)k) - before_arrays.begin());
        moved[k] = levels[loop] > 1;
    }
    make_work_arrays(run, moved);
    Hopt_SetSubscriptInfoUsable(nest, 0);
    std::vector<Loop*> made_loops;
    const int32_t made = distribute(run, before_arrays, &made_loops);
    Vec_ClearWorkArrayCandidates();
    if (made == 0)
        return finish(0);
    const int32_t outward = move_outward(run, made_loops, levels);
    const int32_t loops = made + 1;
    Hopt_AfterLoopSplit(nest, inner, loops, "ベクトルライブラリ化向けループ分配(%dつ)");
    if (outward > 0) {
        char name[64];
        std::snprintf(name, sizeof name, "分配ループの外側ループ移動(%dつ)", (int)outward);
        Hopt_ReportTransformation(name, true, inner, nullptr);
    }
    write_history(inner, loops);
    return finish(1);
}
