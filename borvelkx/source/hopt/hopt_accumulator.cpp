/*
 * Accumulator recognition and expansion.
 *
 * A sum accumulator is assigned "v = v + e1 - e2 ..." with v the leftmost
 * addend of its value; a maximum or minimum one "v = MAX(v, e)" (or the
 * same with the operands swapped, or MIN).  Every other reference of v in
 * the loop's blocks besides the header must be one of the recorded
 * statements' own, so that after unrolling each copy can work on a
 * temporary of its own: the first starts from v, the others from zero (from
 * v for a maximum or minimum), and their combination is v again at the
 * exit.
 */
#include "hopt/hopt_accumulator.h"

#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MOPT/algebra.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_simplify.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_accumulator", line, 1, text, nullptr); }

template <class T> T* new_record() { return static_cast<T*>(AllocMemZero(CflowScopeMemSection, (int32_t)sizeof(T))); }

bool accumulating_type(const ILNode* n)
{
    const int32_t code = Hopt_NodeAttrCode(n);
    if (code >= ATTR_SIGNED_FIXED_2 && code <= ATTR_SIGNED_ACCUM_8)
        return false;
    return Hopt_HasIntegerType(n) || Hopt_HasFloatType(n);
}

/* A sum adds up complex values too: their parts add apart, so copies that
 * each keep a part sum recombine as real sums do.  No maximum or minimum
 * orders them. */
bool summing_type(const ILNode* n)
{
    if (!n)
        return false;
    const int32_t code = Hopt_NodeAttrCode(n);
    return accumulating_type(n) || code == ATTR_COMPLEX_8 || code == ATTR_COMPLEX_16 || code == ATTR_COMPLEX_32;
}

/* The reference leaf of a variable or of an array element's array. */
ILNode* ref_leaf(ILNode* access)
{
    if (!access)
        return nullptr;
    if (Hopt_IsOptVarNode(access))
        return RP(access) ? access : nullptr;
    if (IL_Kind(access) != IL_SUBSCRIPT_INDEX)
        return nullptr;
    if (Dflow_IsRefNode(access) && RP(access))
        return access;
    ILNode* found = nullptr;
    for (int32_t i = 1; i <= IL_OperandCount(access) && !found; ++i) {
        ILNode* op = IL_Op(access, i);
        if (op && IL_Kind(op) == IL_LINK_VARIABLE_CHILD)
            op = IL_Op(op, 1);
        if (op && IL_Shape(op) == IL_SHAPE_LEAF && RP(op))
            found = op;
    }
    return found;
}

/* The node that makes the reference's access: the reference itself, or the
 * array element it belongs to. */
ILNode* access_of(ILNode* reference)
{
    ILNode* p = IL_Parent(reference);
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD)
        p = IL_Parent(p);
    return p && IL_Kind(p) == IL_SUBSCRIPT_INDEX ? p : reference;
}

Object* object_of_access(ILNode* access)
{
    ILNode* leaf = ref_leaf(access);
    return leaf ? RP(leaf)->Object : nullptr;
}

/* An accumulator may be this node: an optimizer variable, or an array
 * element at a subscript the loop leaves alone, of a type that adds up. */
bool candidate_target(ILNode* target, const Loop* loop)
{
    if (!target || !summing_type(target))
        return false;
    if (Hopt_IsOptVarNode(target))
        return RP(target) != nullptr;
    if (IL_Kind(target) != IL_SUBSCRIPT_INDEX || !ref_leaf(target))
        return false;
    const ILNode* list = IL_Op(target, 2);
    if (!list || IL_Kind(list) != IL_SUBSCRIPT_LIST)
        return false;
    bool any = false;
    for (const ILNode* e : IL_Elements(list)) {
        if (!Hopt_IsLoopInvariantExp(e, loop))
            return false;
        any = true;
    }
    return any;
}

bool all_blocks_but_header(const Loop* loop, std::vector<BBlock*>* blocks)
{
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (n->block && n->block != loop->LoopHeader)
            blocks->push_back(n->block);
    return true;
}

/* The statement is "v = v +- ..." with its target the current variable (or,
 * with none, one that can be); the target and the use. */
bool match_sum(ILNode* s, const Loop* loop, ILNode* current, ILNode** target, ILNode** use)
{
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    if (!Hopt_GetAssignOperands(s, &left, &right) || !candidate_target(left, loop))
        return false;
    ILNode* addend = Hopt_LeftmostAddend(right);
    if (!addend || !Hopt_IsSameAccess(addend, left))
        return false;
    if (current) {
        if (!Hopt_IsSameAccess(left, current))
            return false;
    } else {
        Object* o = object_of_access(left);
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE || Hopt_FindInductionUpdate(o, loop, nullptr))
            return false;
    }
    *target = left;
    *use = addend;
    return true;
}

/* "v = MAX(v, e)" or "v = MIN(e, v)" and the like: the kind, the target
 * and the use. */
bool match_max_min(ILNode* s, int32_t* kind, ILNode** target, ILNode** use)
{
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    if (!Hopt_GetAssignOperands(s, &left, &right) || !left || !Hopt_IsOptVarNode(left) || !RP(left) ||
        !accumulating_type(left) || !right)
        return false;
    const int32_t k = IL_Kind(right);
    if (k != IL_MAX && k != IL_MIN)
        return false;
    ILNode* a = IL_Op(right, 1);
    ILNode* b = IL_Op(right, 2);
    ILNode* u = a && Hopt_IsSameExp(a, left) ? a : b && Hopt_IsSameExp(b, left) ? b : nullptr;
    if (!u)
        return false;
    *kind = k == IL_MAX ? HOPT_ACC_MAX : HOPT_ACC_MIN;
    *target = left;
    *use = u;
    return true;
}


BBlock* succ_of_kind(const BBlock* b, int32_t kind)
{
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->Kind == kind)
            return e->BBlock_;
    return nullptr;
}

/* "if (a c b) x = e", the then-block alone on its way to the join, with x
 * and e the two sides: the kind, the target (x of the then-block's
 * assignment), the use (the side of the test x is) and the then-block's
 * second statement, which assigns an index, or null.  Comparisons of
 * floating values are not taken: copies that each keep the first of equal
 * values (0.0 and -0.0) cannot tell, once combined, which came first. */
bool match_compare(ILNode* s, const Loop* loop, int32_t* kind, ILNode** target, ILNode** use, ILNode** index)
{
    BBlock* b = s ? IL_GetBBlockOfNode(s) : nullptr;
    if (!b || IL_Kind(s) != IL_IF || Hopt_GetNthStmtFromEnd(b, 1) != s || BBlock_NumSucc(b) != 2)
        return false;
    for (const EdgeListNode* e = CflowBackEdgeList(loop); e; e = e->next)
        if (e->second == b)
            return false;
    ILNode* a = nullptr;
    ILNode* other = nullptr;
    int32_t c = 0;
    if (!Hopt_DecomposeIfCondition(s, &a, &other, &c))
        return false;
    BBlock* taken = succ_of_kind(b, EDGE_TAKEN);
    BBlock* not_taken = succ_of_kind(b, EDGE_NOT_TAKEN);
    if (!taken || !not_taken || taken == not_taken)
        return false;
    auto diamond = [&](BBlock* then, BBlock* join) {
        return BBlock_NumPred(then) == 1 && BBlock_NumSucc(then) == 1 && BBlock_HasEdge(then, join) &&
               BBlock_NumPred(join) == 2 && join != loop->LoopHeader;
    };
    BBlock* then = nullptr;
    if (diamond(taken, not_taken)) {
        then = taken;
    } else if (diamond(not_taken, taken)) {
        then = not_taken;
        c = NegatedMagnitudeCondition(c);
    } else {
        return false;
    }
    const int32_t count = Hopt_CountStmtsInBBlock(then);
    if (count < 1 || count > 2)
        return false;
    ILNode* x = nullptr;
    ILNode* value = nullptr;
    if (!Hopt_GetAssignOperands(Hopt_GetNthStmtFromStart(then, 1), &x, &value) || !x || !Hopt_IsOptVarNode(x) ||
        !RP(x) || !Hopt_HasIntegerType(x) || !accumulating_type(x))
        return false;
    ILNode* u = nullptr;
    if (Hopt_IsSameAccess(x, other) && Hopt_IsSameAccess(value, a)) {
        u = other;
    } else if (Hopt_IsSameAccess(x, a) && Hopt_IsSameAccess(value, other)) {
        u = a;
        c = MirroredMagnitudeCondition(c);
    } else {
        return false;
    }
    switch (c) {
    case COND_GT: *kind = HOPT_ACC_MAX; break;
    case COND_LT: *kind = HOPT_ACC_MIN; break;
    case COND_GE: *kind = HOPT_ACC_MAX_OR_EQUAL; break;
    case COND_LE: *kind = HOPT_ACC_MIN_OR_EQUAL; break;
    default: return false;
    }
    *index = nullptr;
    if (count == 2) {
        ILNode* second = Hopt_GetNthStmtFromStart(then, 2);
        ILNode* ix = nullptr;
        ILNode* iv = nullptr;
        if (!Hopt_GetAssignOperands(second, &ix, &iv) || !ix || !Hopt_IsOptVarNode(ix) || !RP(ix) ||
            !Hopt_HasIntegerType(ix))
            return false;
        *index = second;
    }
    *target = x;
    *use = u;
    return true;
}

/* The index statement sets the index to the control variable (plus a
 * constant), of the same type, in a loop of constant step: its values grow
 * (or fall) with the iterations, so that of copies that found the same
 * maximum the one that found it first can be told. */
bool index_follows_iterations(ILNode* index_statement, const Loop* loop, const ILNode* accumulator)
{
    ILNode* ix = nullptr;
    ILNode* value = nullptr;
    int64_t step = 0;
    Object* control = Hopt_GetLoopControlVar(loop);
    if (!control || !Hopt_GetAssignOperands(index_statement, &ix, &value) || !value ||
        !Hopt_GetLoopConstStep(loop, &step) || step == 0)
        return false;
    Object* index = object_of_access(ix);
    if (!index || index == control || index == object_of_access(const_cast<ILNode*>(accumulator)) ||
        index->AnalysisLevel == UNOPTIMIZABLE || Hopt_NodeAttrCode(ix) != Hopt_NodeAttrCode(value))
        return false;
    ILNode* leaf = value;
    if (IL_Kind(value) == IL_ADD || IL_Kind(value) == IL_SUB) {
        int64_t k = 0;
        if (!Hopt_GetIntConstValue(IL_Op(value, 2), &k))
            return false;
        leaf = IL_Op(value, 1);
    }
    return leaf && Hopt_IsRefOfObject(leaf, control);
}

bool recorded(const AccumulatorStmt* list, const ILNode* access)
{
    for (const AccumulatorStmt* r = list; r; r = r->next)
        if (r->target == access || r->use == access)
            return true;
    return false;
}

bool in_groups(const AccumulatorGroup* groups, const ILNode* s)
{
    for (const AccumulatorGroup* g = groups; g; g = g->next)
        for (const AccumulatorStmt* r = g->statements; r; r = r->next)
            if (r->statement == s)
                return true;
    return false;
}

AccumulatorStmt* add_record(AccumulatorStmt** list, ILNode* s, ILNode* target, ILNode* use)
{
    auto* r = new_record<AccumulatorStmt>();
    r->statement = s;
    r->target = target;
    r->use = use;
    AccumulatorStmt** slot = list;
    while (*slot)
        slot = &(*slot)->next;
    *slot = r;
    return r;
}

/* Every reference of the accumulator's Object in the loop's blocks besides
 * the header is one of the recorded statements' own, or (sum form) belongs
 * to a further statement of the same form, which is recorded too, or (an
 * array element) is one the element does not depend on. */
bool references_allow(ILNode* variable, Loop* loop, AccumulatorStmt** list, bool extend)
{
    Object* o = object_of_access(variable);
    ILNode* variable_ref = ref_leaf(variable);
    const bool element = IL_Kind(variable) == IL_SUBSCRIPT_INDEX;
    std::vector<BBlock*> blocks;
    all_blocks_but_header(loop, &blocks);
    for (BBlock* b : blocks) {
        RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
        if (rb && (rb->RefBlockFlags & RBF_KindMask) == DUMMY_REFBLOCK && rb->RefBlockOfDummy)
            rb = rb->RefBlockOfDummy;
        for (ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
            const int32_t type = RP_Type(RP(r));
            if (type == ALIAS_REF || type == DUMMY_REF)
                return false;
            ILNode* access = access_of(r);
            ILNode* parent = IL_Parent(access);
            if (parent && (IL_Kind(parent) == IL_ADDRESS || IL_Kind(parent) == IL_ARG || IL_Kind(parent) == IL_PARAM))
                return false;
            if (recorded(*list, access))
                continue;
                    if (element && r != variable_ref) {
                int32_t lo = 0, hi = 0;
                if (Get_Array_Dependence_In_Loop(r, variable_ref, loop, &lo, &hi) == 0)
                    continue;
            }
            ILNode* s = Hopt_GetStmtOfRef(r);
            ILNode* target = nullptr;
            ILNode* use = nullptr;
            if (!extend || !s || !match_sum(s, loop, variable, &target, &use) || (access != target && access != use))
                return false;
            add_record(list, s, target, use);
        }
    }
    return true;
}

AccumulatorGroup* close_group(AccumulatorGroup** groups, ILNode* variable, int32_t kind, AccumulatorStmt* list)
{
    auto* g = new_record<AccumulatorGroup>();
    g->variable = variable;
    g->kind = kind;
    g->statements = list;
    AccumulatorGroup** slot = groups;
    while (*slot)
        slot = &(*slot)->next;
    *slot = g;
    return g;
}

/* The block runs on every iteration: it dominates the source of every back
 * edge. */
bool every_iteration(const BBlock* b, const Loop* loop)
{
    for (const EdgeListNode* e = CflowBackEdgeList(loop); e; e = e->next)
        if (e->second != b && !CflowIsDominator(b, e->second))
            return false;
    return true;
}

bool reordering_allowed(const Loop* loop)
{
    const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_;
    if (o && o->disbracket.given)
        return o->disbracket.value == 1;
    return opt_hopt_disbracket != 0;
}

/* The blocks besides the header, their statements less one, and whether
 * the loop leaves from its header alone; -1 blocks when it does not. */
void loop_shape(const Loop* loop, int32_t* blocks, int32_t* statements)
{
    *blocks = 0;
    *statements = 0;
    int32_t exits = 0;
    for (const EdgeListNode* e = CflowExitEdgeList(loop); e; e = e->next) {
        ++exits;
        if (e->second != loop->LoopHeader)
            exits = 2;
    }
    if (exits > 1) {
        *blocks = -1;
        return;
    }
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        if (n->block && n->block != loop->LoopHeader) {
            ++*blocks;
            *statements += Hopt_CountStmtsInBBlock(n->block);
        }
}

/* The temporary's initial value: a copy of the accumulator, or zero. */
ILNode* initial_value(const AccumulatorStmt* first, bool zero)
{
    if (!zero)
        return IL_CopyTree(first->use);
    const int32_t code = Hopt_NodeAttrCode(first->target);
    if (Hopt_IsIntegerTypeKind(code))
        return MakeConstNodeOfAttr(ATTR_SIGNED_INT_4, 0);
    return MakeFloatConstNode(code, 0.0);
}

ILNode* temp_ref(Object* t, int32_t kind)
{
    ILNode* n = Make_Ref_Node_Of_Object(t, kind);
    if (kind == REF_DEFINE) {
        RP_SetType(RP(n), TRUE_REF);
        RP(n)->RefFlagWord |= RF_IsKillingDef;
    }
    return n;
}

ILNode* new_assign(ILNode* left, ILNode* right)
{
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, left);
    IL_SetOperand(assign, 2, right);
    return assign;
}

/* The block in front of the header, outside the loop. */
BBlock* entry_block(const Loop* loop)
{
    BBlock* entry = nullptr;
    for (const BBlockEdge* e = loop->LoopHeader->HeadPredList; e; e = e->Next)
        if (!Hopt_IsBBlockInLoop(e->BBlock_, loop))
            entry = entry ? entry : e->BBlock_;
    return entry;
}

/* The access leaves its statement, its references with it, for the node. */
void replace_access(ILNode* access, ILNode* by)
{
    Detach_RefPoints_Of_Tree(access);
    IL_ReplaceNode(access, by);
    Register_RefPoints_Of_Tree(by);
}

/* Where the exit edge leads now: a block the remainder's iterations were
 * laid out in since the control flow was computed stands on it. */
BBlock* exit_target(const Loop* loop)
{
    const EdgeListNode* e = CflowExitEdgeList(loop);
    if (!e)
        return nullptr;
    if (e->second)
        for (const BBlockEdge* s = e->second->HeadSuccList; s; s = s->Next)
            if (!Hopt_IsBBlockInLoop(s->BBlock_, loop))
                return s->BBlock_;
    return e->first;
}

/* After the loop, for each copy in order: its value replaces the
 * accumulator, and its index the index, when it compares by the group's
 * code, or when it is equal and was found earlier (its index comes first
 * in the loop's direction); the tests stand on the way into exit. */
void combine_with_index(const AccumulatorGroup* g, Object* v, Object* ix, const std::vector<Object*>& temps,
                        const std::vector<Object*>& indices, const Loop* loop, BBlock* exit)
{
    const int32_t code = g->kind == HOPT_ACC_MAX ? COND_GT : COND_LT;
    int64_t step = 0;
    Hopt_GetLoopConstStep(loop, &step);
    const int32_t earlier = step > 0 ? COND_LT : COND_GT;
    BBlock* from = exit->HeadPredList->BBlock_;
    auto branch = [](BBlock* b, ILNode* comp, BBlock* yes, BBlock* no) {
        while (b->HeadSuccList)
            BBlock_DeleteEdge(b, b->HeadSuccList->BBlock_);
        BBlock_Connect(b, yes, EDGE_TAKEN);
        BBlock_Connect(b, no, EDGE_NOT_TAKEN);
        ILNode* test = IL_NewNode(IL_IF);
        IL_SetOperand(test, 1, comp);
        Hopt_AppendStmtToBBlock(test, b);
        Register_RefPoints_Of_Tree(test);
    };
    for (size_t k = 0; k < temps.size(); ++k) {
        BBlock* join = BBlock_InsertOnEdge(from, exit);
        BBlock* first = BBlock_InsertOnEdge(from, join);
        BBlock* then = BBlock_InsertOnEdge(first, join);
        BBlock* equal = BBlock_InsertOnEdge(first, then);
        BBlock* order = BBlock_InsertOnEdge(equal, then);
        ILNode* set_value = new_assign(temp_ref(v, REF_DEFINE), temp_ref(temps[k], REF_USE));
        ILNode* set_index = new_assign(temp_ref(ix, REF_DEFINE), temp_ref(indices[k], REF_USE));
        Hopt_AppendStmtToBBlock(set_value, then);
        Hopt_AppendStmtToBBlock(set_index, then);
        Register_RefPoints_Of_Tree(set_value);
        Register_RefPoints_Of_Tree(set_index);
        branch(first, Hopt_MakeCompNode(temp_ref(temps[k], REF_USE), temp_ref(v, REF_USE), code), then, equal);
        branch(equal, Hopt_MakeCompNode(temp_ref(temps[k], REF_USE), temp_ref(v, REF_USE), COND_EQ), order, join);
        branch(order, Hopt_MakeCompNode(temp_ref(indices[k], REF_USE), temp_ref(ix, REF_USE), earlier), then, join);
        from = join;
    }
}

} // namespace

ILNode* Hopt_LeftmostAddend(ILNode* expression)
{
    if (!expression || (IL_Kind(expression) != IL_ADD && IL_Kind(expression) != IL_SUB))
        return nullptr;
    ILNode* n = expression;
    while (n && (IL_Kind(n) == IL_ADD || IL_Kind(n) == IL_SUB))
        n = IL_Op(n, 1);
    return n;
}

AccumulatorGroup* Hopt_CollectAccumulators(Loop* loop)
{
    if (!loop || !loop->LoopHeader)
        return nullptr;
    Hopt_EnsureSubscriptInfo(loop);
    AccumulatorGroup* groups = nullptr;
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    ILNode* current = nullptr;
    std::vector<BBlock*> blocks;
    all_blocks_but_header(loop, &blocks);
    for (BBlock* b : blocks) {
        if (!every_iteration(b, loop) || !b->Stmt)
            continue;
        std::vector<ILNode*> statements;
        for (ILNode* head : IL_Stmts(b))
            if (IL_Op(head, 1))
                statements.push_back(IL_Op(head, 1));
        for (ILNode* s : statements) {
            if (s == update || in_groups(groups, s))
                continue;
            ILNode* target = nullptr;
            ILNode* use = nullptr;
            if (match_sum(s, loop, current, &target, &use)) {
                current = target;
                AccumulatorStmt* list = nullptr;
                add_record(&list, s, target, use);
                if (references_allow(target, loop, &list, true))
                    close_group(&groups, target, HOPT_ACC_SUM, list);
                else
                    Hopt_FreeAccumulatorStmts(list);
                current = nullptr;
                continue;
            }
            int32_t kind = 0;
            if (!opt_hopt_acc_expansion_for_max_min)
                continue;
            ILNode* index = nullptr;
            if (match_max_min(s, &kind, &target, &use) || match_compare(s, loop, &kind, &target, &use, &index)) {
                /* with an index, only a strict comparison whose index
                 * follows the iterations: of copies holding the same
                 * value, the combination takes the earliest index */
                if (index && ((kind != HOPT_ACC_MAX && kind != HOPT_ACC_MIN) ||
                              !index_follows_iterations(index, loop, target)))
                    continue;
                AccumulatorStmt* list = nullptr;
                add_record(&list, s, target, use)->index_statement = index;
                bool fits = references_allow(target, loop, &list, false);
                ILNode* ix = index ? IL_Op(index, 1) : nullptr;
                if (fits && ix) {
                    AccumulatorStmt* own = nullptr;
                    add_record(&own, index, ix, nullptr);
                    fits = references_allow(ix, loop, &own, false);
                    Hopt_FreeAccumulatorStmts(own);
                }
                if (fits)
                    close_group(&groups, target, kind, list)->index_variable = ix;
                else
                    Hopt_FreeAccumulatorStmts(list);
                current = nullptr;
            }
        }
    }
    return groups;
}

int32_t Hopt_DecideAccumulatorMode(Loop* loop, AccumulatorGroup** groups)
{
    if (!loop)
        return HOPT_ACC_NONE;
    const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_;
    if (o && o->unroll.given && o->unroll.value <= 1)
        return HOPT_ACC_NONE;
    if (!(o && o->expand.given ? o->expand.value != 0 : opt_hopt_unrolling != 0))
        return HOPT_ACC_NONE;
    const bool constant = Hopt_IsLoopLengthConst(loop);
    const int64_t length = constant ? Hopt_GetConstLoopLength(loop) : -1;
    if (!constant) {
        const int32_t v = Hopt_GetDirectiveLoopValue(loop);
        if (v >= 0 && v < opt_hopt_resolve_max_amount)
            return HOPT_ACC_NONE;
    }
    int32_t blocks = 0, statements = 0;
    loop_shape(loop, &blocks, &statements);
    if (blocks < 0 || blocks > opt_hopt_accumulator_max_bb || statements - 1 > opt_hopt_accumulator_max_stmt)
        return HOPT_ACC_NONE;
    const bool short_trip = constant && length <= opt_hopt_acc_unroll_max_length;
    if (statements == 2 && !opt_hopt_acc_expansion &&
        (opt_hopt_acc_unrolling || !reordering_allowed(loop) || opt_hopt_no_acc_expansion || short_trip)) {
        AccumulatorGroup* found = Hopt_CollectAccumulators(loop);
        if (groups)
            *groups = found;
        return found && found->kind == HOPT_ACC_SUM ? HOPT_ACC_ADDITIVE : HOPT_ACC_NONE;
    }
    if (!reordering_allowed(loop) || opt_hopt_no_acc_expansion || short_trip)
        return HOPT_ACC_NONE;
    AccumulatorGroup* found = Hopt_CollectAccumulators(loop);
    if (groups)
        *groups = found;
    return found ? HOPT_ACC_EXPANSION : HOPT_ACC_NONE;
}

void Hopt_RefreshAccumulatorMode(UnrollDecision* d, int32_t copies)
{
    if (!d || !d->loop)
        return;
    Loop* loop = d->loop;
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
    const bool one_block = body && body != loop->LoopHeader && BBlock_NumSucc(body) == 1 &&
                           BBlock_HasEdge(body, loop->LoopHeader);
    if (one_block && d->accumulator_mode == HOPT_ACC_ADDITIVE && copies == Hopt_CountStmtsInBBlock(body) - 1)
        return;
    Hopt_FreeAccumulatorGroups(static_cast<AccumulatorGroup*>(d->accumulator_groups));
    d->accumulator_groups = nullptr;
    d->accumulator_mode = HOPT_ACC_NONE;
    if (!one_block)
        return;
    AccumulatorGroup* groups = Hopt_CollectAccumulators(loop);
    d->accumulator_groups = groups;
    d->accumulator_mode = groups ? HOPT_ACC_EXPANSION : HOPT_ACC_NONE;
}

void Hopt_AddUnrolledAccumulatorStmts(UnrollDecision* d, const std::vector<HoptCopyMap>& maps)
{
    if (!d || maps.empty())
        return;
    const Loop* loop = d->loop;
    for (auto* g = static_cast<AccumulatorGroup*>(d->accumulator_groups); g; g = g->next) {
        std::vector<const AccumulatorStmt*> originals;
        for (const AccumulatorStmt* r = g->statements; r; r = r->next)
            originals.push_back(r);
        for (const HoptCopyMap& map : maps)
            for (const AccumulatorStmt* r : originals) {
                ILNode* copy = nullptr;
                for (const auto& pair : map)
                    if (pair.first == r->statement)
                        copy = pair.second;
                if (!copy)
                    continue;
                ILNode* target = nullptr;
                ILNode* use = nullptr;
                ILNode* index = nullptr;
                if (g->kind == HOPT_ACC_SUM) {
                    target = IL_Op(copy, 1);
                    use = Hopt_LeftmostAddend(IL_Op(copy, 2));
                } else {
                    int32_t kind = 0;
                    if (!(IL_Kind(copy) == IL_IF ? match_compare(copy, loop, &kind, &target, &use, &index)
                                                 : match_max_min(copy, &kind, &target, &use)))
                        fail(__LINE__, "ループ展開後の文がMAX/MINになっていない");
                }
                if (!target || !use)
                    fail(__LINE__, "ループ展開後の文がアキュムレータの形でない");
                if (g->index_variable && !index)
                    fail(__LINE__, "最大/最小のインデックスがない");
                add_record(&g->statements, copy, target, use)->index_statement = index;
            }
    }
}

void Hopt_ExpandAccumulators(UnrollDecision* d)
{
    Loop* loop = d ? d->loop : nullptr;
    if (!loop || !d->accumulator_groups)
        return;
    Hopt_ExpandAccumulatorsFrom(d, entry_block(loop));
}

void Hopt_ExpandAccumulatorsFrom(UnrollDecision* d, BBlock* entry)
{
    Loop* loop = d ? d->loop : nullptr;
    if (!loop || !d->accumulator_groups)
        return;
    BBlock* exit = exit_target(loop);
    if (!entry || !exit)
        fail(__LINE__, "ループの入口または出口がない");
    bool inserted = false;
    if (BBlock_NumPred(exit) > 1) {
        exit = BBlock_InsertOnEdge(CflowExitEdgeList(loop)->second, exit);
        inserted = true;
    }
    for (auto* g = static_cast<AccumulatorGroup*>(d->accumulator_groups); g; g = g->next) {
        if (!g->statements)
            continue;
        const TypePair type = IL_GetNodeType(g->statements->target);
        /* the accumulator assigned after the loop */
        ILNode* left = IL_Kind(g->variable) == IL_SUBSCRIPT_INDEX
                           ? IL_CopyTree(g->statements->target)
                           : temp_ref(object_of_access(g->statements->target), REF_DEFINE);
        std::vector<Object*> temps;
        /* the temporaries before the loop, in record order */
        for (const AccumulatorStmt* r = g->statements; r; r = r->next) {
            Object* t = Create_Temp_Object(type, 1);
            const bool zero = g->kind == HOPT_ACC_SUM && !temps.empty();
            Hopt_AppendStmtToBBlock(new_assign(temp_ref(t, REF_DEFINE), initial_value(g->statements, zero)), entry);
            temps.push_back(t);
        }
        /* an index beside a maximum or minimum: a temporary of its own per
         * copy too, starting from the index */
        std::vector<Object*> indices;
        Object* variable = object_of_access(g->statements->target);
        Object* index_variable = g->index_variable ? object_of_access(g->index_variable) : nullptr;
        if (g->index_variable) {
            const TypePair index_type = IL_GetNodeType(g->index_variable);
            for (const AccumulatorStmt* r = g->statements; r; r = r->next) {
                if (!r->index_statement)
                    fail(__LINE__, "最大/最小のインデックスがない");
                Object* u = Create_Temp_Object(index_type, 1);
                Hopt_AppendStmtToBBlock(
                    new_assign(temp_ref(u, REF_DEFINE),
                               temp_ref(index_variable, REF_USE)),
                    entry);
                indices.push_back(u);
            }
        }
        size_t k = 0;
        for (const AccumulatorStmt* r = g->statements; r; r = r->next, ++k) {
            replace_access(r->use, temp_ref(temps[k], REF_USE));
            replace_access(r->target, temp_ref(temps[k], REF_DEFINE));
            if (!indices.empty())
                replace_access(IL_Op(r->index_statement, 1), temp_ref(indices[k], REF_DEFINE));
        }
        if (!indices.empty()) {
            if (BBlock_NumPred(exit) != 1)
                fail(__LINE__, "ポスト出口のプレデイセッサが１つではない");
            combine_with_index(g, variable, index_variable, temps, indices, loop, exit);
            for (Object* t : temps)
                RegisterObjectToReanalyze(t);
            for (Object* u : indices)
                RegisterObjectToReanalyze(u);
            Hopt_FreeAccumulatorStmts(g->statements);
            g->statements = nullptr;
            inserted = true;
            continue;
        }
        /* their combination after it */
        ILNode* value = temp_ref(temps[0], REF_USE);
        for (size_t i = 1; i < temps.size(); ++i) {
            ILNode* next = temp_ref(temps[i], REF_USE);
            switch (g->kind) {
            case HOPT_ACC_SUM: value = IL_NewOperationLike(IL_ADD, value, value, next); break;
            case HOPT_ACC_MAX:
            case HOPT_ACC_MAX_OR_EQUAL: value = IL_NewOperationLike(IL_MAX, value, value, next); break;
            case HOPT_ACC_MIN:
            case HOPT_ACC_MIN_OR_EQUAL: value = IL_NewOperationLike(IL_MIN, value, value, next); break;
            default: fail(__LINE__, "アキュムレータ変数の種類がおかしい");
            }
        }
        ILNode* combined = new_assign(left, value);
        Hopt_PrependStmtToBBlock(combined, exit);
        if (g->kind == HOPT_ACC_SUM && opt_hopt_reduce_acc_sum && temps.size() > 2)
            TreeHeightReductionOfStmt(combined);
        for (Object* t : temps)
            RegisterObjectToReanalyze(t);
        /* the group's records now name the temporaries */
        Hopt_FreeAccumulatorStmts(g->statements);
        g->statements = nullptr;
    }
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    if (BBlock* first = Hopt_GetLoopBodyFirstBBlock(loop))
        if (first->Stmt) {
            std::vector<ILNode*> statements;
            for (ILNode* head : IL_Stmts(first))
                if (IL_Op(head, 1) && IL_Op(head, 1) != update)
                    statements.push_back(IL_Op(head, 1));
            for (ILNode* s : statements)
                if (ILNode* value = IL_Kind(s) == IL_ASSIGN ? IL_Op(s, 2) : nullptr;
                    value && IL_Shape(value) != IL_SHAPE_LEAF) {
                    ILNode* simple = Hopt_SimplifyExp(value);
                    if (simple && simple != IL_Op(s, 2))
                        Hopt_AttachOperand(s, simple, 2);
                }
        }
    if (inserted)
        if (Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop))
            CflowUpdateLoop(outer, 16);
    Register_All_Objects_To_Reanalyze();
    Hopt_SetPerfectlyNestedInParent(loop, 0);
}

void Hopt_FreeAccumulatorStmts(AccumulatorStmt* statements)
{
    while (statements) {
        AccumulatorStmt* next = statements->next;
        FreeMem(statements);
        statements = next;
    }
}

void Hopt_FreeAccumulatorGroups(AccumulatorGroup* groups)
{
    while (groups) {
        AccumulatorGroup* next = groups->next;
        Hopt_FreeAccumulatorStmts(groups->statements);
        FreeMem(groups);
        groups = next;
    }
}
