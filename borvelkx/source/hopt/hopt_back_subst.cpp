/*
 * Homogeneous back substitution for unrolled recurrences.
 *
 * The recurrences taken are single statements x[s] = f(x[s - 1]) whose
 * path from the read element up to the value is made of additions,
 * subtractions, negations and multiplications by loop-invariant values,
 * all of the element's own type.  Before the unrolling, every chain of
 * additions and every chain of multiplications on that path is
 * re-associated so that the read element sits deepest; after it, copy
 * k - 1's value is put in the place of the element that copy k reads and
 * the result re-associated the same way.  Integer results stay the same
 * (the arithmetic wraps); floating ones may change in their last bits,
 * which is what the loop's permission to reorder allows, and without it
 * no recurrence is taken.  The substitution holds only while every
 * operand of the substituted expression still has its value when the
 * later copy evaluates it, which is why nothing in the body may call or
 * store where the recurrence stores or reads, and why operands read from
 * memory that the body writes are first moved into temporaries that each
 * copy gets its own of.
 */
#include "hopt/hopt_back_subst.h"

#include <algorithm>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_back_subst", line, 1, text, nullptr); }

template <class T> T* new_records(int32_t n)
{
    return static_cast<T*>(AllocMemZero(CflowScopeMemSection, (int32_t)sizeof(T) * n));
}

bool reordering_allowed(const Loop* loop)
{
    const LoopOptimizeOptions* o = loop->LoopOptimizeOptions_;
    if (o && o->disbracket.given)
        return o->disbracket.value == 1;
    return opt_hopt_disbracket != 0;
}

/* The loop's only block besides its header, which goes back to the header:
 * the block the recurrences live in. */
BBlock* recurrence_block(const Loop* loop)
{
    if (loop->FirstChildLoop || !Hopt_IsDoFormLoop(loop))
        return nullptr;
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
    if (!body || body == loop->LoopHeader || BBlock_NumSucc(body) != 1 ||
        body->HeadSuccList->BBlock_ != loop->LoopHeader)
        return nullptr;
    int32_t blocks = 0;
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        ++blocks;
    return blocks == 2 ? body : nullptr;
}

std::vector<ILNode*> statements_of(const BBlock* b)
{
    std::vector<ILNode*> list;
    if (b->Stmt)
        for (ILNode* head : IL_Stmts(b))
            list.push_back(IL_Op(head, 1));
    return list;
}

/* Untyped, complex, floating, or a signed integer. */
bool recurrence_type(const ILNode* n)
{
    const int32_t code = Hopt_NodeAttrCode(n);
    if (code == ATTR_VOID || code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8 ||
        (code >= ATTR_COMPLEX_8 && code <= ATTR_COMPLEX_32))
        return true;
    return Hopt_IsIntegerTypeKind(code) && (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0;
}

bool has_call_or_volatile(const ILNode* tree)
{
    return IL_AnyNode(tree, [](const ILNode* n) {
        return IL_Kind(n) == IL_CALL || (IL_GetNodeType(n).TypeCode & TYPECODE_IS_VOLATILE) != 0;
    });
}

/* The reference leaf of an array element: the element's variable, not the
 * base it is addressed from. */
ILNode* element_leaf(ILNode* access)
{
    if (!access || IL_Kind(access) != IL_SUBSCRIPT_INDEX)
        return nullptr;
    for (int32_t i = IL_OperandCount(access); i >= 1; --i) {
        ILNode* op = IL_Op(access, i);
        if (op && IL_Kind(op) == IL_LINK_VARIABLE_CHILD)
            op = IL_Op(op, 1);
        if (op && IL_Shape(op) == IL_SHAPE_LEAF && IL_Kind(op) != IL_ARRAY_BASE && RP(op))
            return op;
    }
    return nullptr;
}

/* The array element a reference leaf belongs to. */
ILNode* access_of(ILNode* reference)
{
    ILNode* p = IL_Parent(reference);
    if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD)
        p = IL_Parent(p);
    return p && IL_Kind(p) == IL_SUBSCRIPT_INDEX ? p : reference;
}

bool known_vector(const SNF_Vector* v)
{
    if (!v || v == SNF_Vector_Unknown)
        return false;
    for (int32_t d = 1; d <= SNF_Vector_Dimension(v); ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!e || e == ENF_Unknown)
            return false;
    }
    return true;
}

/* The use reads the element that the definition wrote one iteration back:
 * the loop's variable in at most one dimension, with coefficient 1 or -1,
 * and that dimension the only one where the two differ, by a constant. */
bool previous_element(ILNode* def_leaf, ILNode* use_leaf, Loop* loop)
{
    const SNF_Vector* vd = SNF_Vector_Of_RefPoint(def_leaf);
    const SNF_Vector* vu = SNF_Vector_Of_RefPoint(use_leaf);
    if (!known_vector(vd) || !known_vector(vu) || SNF_Vector_Dimension(vd) != SNF_Vector_Dimension(vu))
        return false;
    const int32_t level = CflowNestLevelInScope(loop);
    int32_t moving = 0, differing = 0;
    for (int32_t d = 1; d <= SNF_Vector_Dimension(vu); ++d) {
        const ENF* eu = SNF_Vector_Element(vu, d);
        const ENF* ed = SNF_Vector_Element(vd, d);
        const int32_t c = ENF_Coeff_Of_Loop_Var(eu, level);
        if (c != 0) {
            if ((c != 1 && c != -1) || moving)
                return false;
            moving = d;
        }
        int32_t difference = 0;
        if (!ENF_Constant_Difference(ed, eu, AFLOW_MAX_LEVEL, &difference))
            return false;
        if (difference != 0) {
            if (differing)
                return false;
            differing = d;
        }
    }
    if (!moving || differing != moving)
        return false;
    int32_t lo = 0, hi = 0;
    return Get_Array_Dependence_In_Loop(def_leaf, use_leaf, loop, &lo, &hi) != 0 && lo == 1 && hi == 1;
}

/* Where reference b lies from reference a: the dimension the loop moves
 * and the difference there, when every other dimension differs by zero.
 * SURELY_APART when some other dimension differs by a known non-zero
 * constant; UNKNOWN_OFFSET when some difference is not known. */
enum { SAME_ROW = 0, SURELY_APART = 1, UNKNOWN_OFFSET = 2 };

int32_t offset_between(ILNode* a, ILNode* b, int32_t moving, int32_t* difference)
{
    const SNF_Vector* va = SNF_Vector_Of_RefPoint(a);
    const SNF_Vector* vb = SNF_Vector_Of_RefPoint(b);
    if (!known_vector(va) || !known_vector(vb) || SNF_Vector_Dimension(va) != SNF_Vector_Dimension(vb))
        return UNKNOWN_OFFSET;
    bool unknown = false;
    *difference = 0;
    for (int32_t d = 1; d <= SNF_Vector_Dimension(va); ++d) {
        int32_t diff = 0;
        if (!ENF_Constant_Difference(SNF_Vector_Element(vb, d), SNF_Vector_Element(va, d), AFLOW_MAX_LEVEL, &diff)) {
            unknown = true;
            continue;
        }
        if (d == moving)
            *difference = diff;
        else if (diff != 0)
            return SURELY_APART;
    }
    return unknown ? UNKNOWN_OFFSET : SAME_ROW;
}

/* The dimension the loop's variable moves in the reference, 0 for none. */
int32_t moving_dimension(ILNode* reference, const Loop* loop)
{
    const SNF_Vector* v = SNF_Vector_Of_RefPoint(reference);
    if (!known_vector(v))
        return 0;
    const int32_t level = CflowNestLevelInScope(loop);
    for (int32_t d = 1; d <= SNF_Vector_Dimension(v); ++d)
        if (ENF_Coeff_Of_Loop_Var(SNF_Vector_Element(v, d), level) != 0)
            return d;
    return 0;
}

/* Another store to the recurrence's array leaves the chain alone unless
 * it may write the element the recurrence stores or the one it reads:
 * only those lie between one iteration's store and the next one's read.
 * A store whose place is not known may be either. */
bool store_may_hit_chain(ILNode* def_leaf, ILNode* use_leaf, ILNode* store, const Loop* loop)
{
    const int32_t moving = moving_dimension(use_leaf, loop);
    int32_t to_use = 0, to_store = 0;
    if (!moving || offset_between(def_leaf, use_leaf, moving, &to_use) != SAME_ROW)
        return true;
    const int32_t where = offset_between(def_leaf, store, moving, &to_store);
    if (where == SURELY_APART)
        return false;
    return where == UNKNOWN_OFFSET || to_store == 0 || to_store == to_use;
}

int32_t operand_class(const ILNode* n, const Loop* loop)
{
    int64_t v = 0;
    if (Hopt_GetIntConstValue(n, &v) || Hopt_IsFiniteFloatConst(n))
        return BS_CLASS_CONSTANT;
    return Hopt_IsLoopInvariantExp(n, loop) ? BS_CLASS_INVARIANT : BS_CLASS_VARYING;
}

/* The operand positions from the value down to the use; false when the
 * path passes a node other than an addition, a subtraction, a negation or
 * a multiplication by an invariant, or changes type. */
bool path_of(ILNode* use, const ILNode* value, const Loop* loop, std::vector<int32_t>* positions)
{
    const int32_t code = Hopt_NodeAttrCode(value);
    positions->clear();
    for (ILNode* child = use; child != value;) {
        ILNode* parent = IL_Parent(child);
        if (!parent || Hopt_NodeAttrCode(parent) != code)
            return false;
        const int32_t kind = IL_Kind(parent);
        if (kind != IL_ADD && kind != IL_SUB && kind != IL_MUL && kind != IL_MINUS)
            return false;
        const int32_t at = IL_Op(parent, 1) == child ? 1 : 2;
        if (kind == IL_MUL && !Hopt_IsLoopInvariantExp(IL_Op(parent, 3 - at), loop))
            return false;
        positions->push_back(at);
        child = parent;
    }
    std::reverse(positions->begin(), positions->end());
    return Hopt_NodeAttrCode(use) == code;
}

ILNode* follow(ILNode* value, const std::vector<int32_t>& positions)
{
    ILNode* n = value;
    for (int32_t at : positions) {
        if (!n || IL_OperandCount(n) < at)
            return nullptr;
        n = IL_Op(n, at);
    }
    return n;
}

/* The child of n that the node lies under (or is). */
ILNode* child_toward(ILNode* node, const ILNode* n)
{
    ILNode* c = node;
    while (IL_Parent(c) != n)
        c = IL_Parent(c);
    return c;
}

/* The chain of additions or of multiplications that n heads: n and the
 * nodes of its kind and ATTR code under it, n first, and the operands they
 * combine, left to right. */
void chain_parts(ILNode* n, int32_t kind, int32_t code, std::vector<ILNode*>* nodes, std::vector<ILNode*>* operands)
{
    nodes->push_back(n);
    IL_ForEachChild(n, [&](ILNode* child) {
        if (child && IL_Kind(child) == kind && Hopt_NodeAttrCode(child) == code)
            chain_parts(child, kind, code, nodes, operands);
        else
            operands->push_back(child);
    });
}

/* One step of the path from a node n of it down to the use.  Under an
 * addition or a multiplication the step takes the whole chain n heads:
 * its nodes, the operand that holds the use and the others in their
 * order, one operation each once re-associated.  Elsewhere it takes n
 * with its operand toward the use and its other one, if any. */
struct PathStep {
    std::vector<ILNode*> nodes;
    ILNode* held = nullptr;
    std::vector<ILNode*> others;
    bool chain = false;
};

PathStep path_step(ILNode* n, ILNode* use)
{
    PathStep step;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_ADD || kind == IL_MUL) {
        std::vector<ILNode*> operands;
        chain_parts(n, kind, Hopt_NodeAttrCode(n), &step.nodes, &operands);
        step.chain = operands.size() == step.nodes.size() + 1 &&
                     std::find(operands.begin(), operands.end(), nullptr) == operands.end();
        if (step.chain) {
            step.held = use;
            while (std::find(step.nodes.begin(), step.nodes.end(), IL_Parent(step.held)) == step.nodes.end())
                step.held = IL_Parent(step.held);
            for (ILNode* o : operands)
                if (o != step.held)
                    step.others.push_back(o);
            return step;
        }
        step.nodes.assign(1, n);
    } else {
        step.nodes.push_back(n);
    }
    step.held = child_toward(use, n);
    if (IL_OperandCount(n) == 2)
        step.others.push_back(IL_Op(n, IL_Op(n, 1) == step.held ? 2 : 1));
    return step;
}

/* The classes and the cost of the path as the preparation re-associates
 * it: one operation for every operand beside it. */
void count_path(BackSubstEntry* e, BackSubstCost* cost, ILNode* value, const Loop* loop)
{
    for (ILNode* n = value; n != e->use;) {
        const PathStep step = path_step(n, e->use);
        const int32_t kind = IL_Kind(n);
        if (kind == IL_MINUS)
            ++cost->count[1];
        for (const ILNode* other : step.others) {
            const int32_t cls = operand_class(other, loop);
            if (kind == IL_MUL) {
                e->mul_class = std::max(e->mul_class, cls);
                ++cost->count[0];
            } else {
                e->add_class = std::max(e->add_class, cls);
                ++cost->count[1];
            }
            if (cls == BS_CLASS_CONSTANT)
                ++cost->count[2];
            else if (cls == BS_CLASS_VARYING)
                ++cost->count[3];
        }
        n = step.held;
    }
}

/* The path from the value down to the use rebuilt so that in every chain
 * of additions and in every chain of multiplications it passes, the
 * operand that holds the use sits deepest: ((u + a) + b) + c, the chain's
 * other operands in their order.  A substituted copy then hangs the
 * previous copy's expression at the bottom of each chain, and the
 * operands of one copy stay together above it.  This reorders floating
 * operations, which is why the recurrences are taken only where the loop
 * allows reordering.  Only links change: every node stays in the tree,
 * and with it every reference point of the statement. */
void reassociate_path(ILNode* use, ILNode* value)
{
    for (ILNode* n = value; n != use;) {
        const PathStep step = path_step(n, use);
        if (step.chain) {
            ILNode* below = step.held;
            for (size_t m = 0; m < step.others.size(); ++m) {
                ILNode* node = step.nodes[step.others.size() - 1 - m];
                IL_SetOperand(node, 1, below);
                IL_SetOperand(node, 2, step.others[m]);
                below = node;
            }
        }
        n = step.held;
    }
}

/* The one use in the statement of the element the previous iteration
 * stored; null when there is none, more than one, or the array is written
 * anywhere else in the block or reached through an alias. */
ILNode* recurrence_use(ILNode* s, ILNode* target_leaf, BBlock* body, Loop* loop)
{
    Object* o = RP(target_leaf)->Object;
    RefBlock* rb = Get_RefBlock_In_BBlock(body, o);
    if (!rb || RB_Kind(rb) == DUMMY_REFBLOCK)
        return nullptr;
    ILNode* found = nullptr;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const int32_t type = RP_Type(RP(r));
        if (type == ALIAS_REF || type == DUMMY_REF)
            return nullptr;
        if (r == target_leaf || RP_Kind(RP(r)) != REF_USE)
            continue;
        if (Hopt_GetStmtOfRef(r) != s || !previous_element(target_leaf, r, loop))
            continue;
        if (found)
            return nullptr;
        found = r;
    }
    return found ? access_of(found) : nullptr;
}

/* An assignment a chain may pass through: its value of the recurrence's
 * kind and of the target's type, with no definition, no unoptimizable
 * variable, no call and nothing volatile in it. */
bool chain_statement(ILNode* s, ILNode** left, ILNode** right)
{
    if (!Hopt_GetAssignOperands(s, left, right) || !recurrence_type(*right) ||
        Hopt_NodeAttrCode(*left) != Hopt_NodeAttrCode(*right))
        return false;
    return !Hopt_TreeHasDefOrUnoptVar(*right) && !has_call_or_volatile(s);
}

/* The element stored by a statement that may end a chain. */
ILNode* stored_element(ILNode* s)
{
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    if (!chain_statement(s, &left, &right) || Hopt_IsOptVarNode(left) || !recurrence_type(left))
        return nullptr;
    ILNode* leaf = element_leaf(left);
    Object* o = leaf ? RP(leaf)->Object : nullptr;
    if (!o || o->Kind != OBJ_ARRAY || o->AnalysisLevel == UNOPTIMIZABLE || RP_Kind(RP(leaf)) != REF_DEFINE)
        return nullptr;
    return leaf;
}

/* A store and a statement whose value reads the stored array at one
 * fixed positive distance, with the chain found for them. */
struct BackSubstPair {
    BackSubstPair* next;
    ILNode* def;
    ILNode* use;
    BackSubstChain* chain;
    int32_t length;
};

/* (def, use) is worth a chain: use's value reads the array def stores,
 * and every such read that depends on the store at a positive distance
 * does so at one fixed distance. */
bool candidate_pair(ILNode* def_leaf, ILNode* use_stmt, Loop* loop)
{
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    if (!Hopt_GetAssignOperands(use_stmt, &left, &right) || !recurrence_type(right))
        return false;
    const Object* o = RP(def_leaf)->Object;
    std::vector<ILNode*> reads;
    IL_VisitPreOrder(right, [&](ILNode* n) {
        if (IL_Shape(n) == IL_SHAPE_LEAF && IL_Kind(n) != IL_ARRAY_BASE && Dflow_IsRefNode(n) && RP(n) &&
            RP(n)->Object == o && RP_Kind(RP(n)) == REF_USE)
            reads.push_back(n);
    });
    int32_t dependent = 0;
    for (ILNode* r : reads) {
        int32_t lo = 0, hi = 0;
        if (!Get_Array_Dependence_In_Loop(def_leaf, r, loop, &lo, &hi) || hi <= 0)
            continue;
        if (lo != hi)
            return false;
        ++dependent;
    }
    return dependent > 0;
}

/* Whether two references of one array address the same element in one
 * iteration: every subscript difference known and zero (SAME_ROW with a
 * zero difference), surely another element (some difference a known
 * non-zero constant), or not known. */
enum { SAME_ELEMENT = 0, OTHER_ELEMENT = 1, MAYBE_ELEMENT = 2 };

int32_t element_relation(ILNode* a, ILNode* b)
{
    const SNF_Vector* va = SNF_Vector_Of_RefPoint(a);
    const SNF_Vector* vb = SNF_Vector_Of_RefPoint(b);
    if (!known_vector(va) || !known_vector(vb) || SNF_Vector_Dimension(va) != SNF_Vector_Dimension(vb))
        return MAYBE_ELEMENT;
    bool unknown = false;
    for (int32_t d = 1; d <= SNF_Vector_Dimension(va); ++d) {
        int32_t diff = 0;
        if (!ENF_Constant_Difference(SNF_Vector_Element(vb, d), SNF_Vector_Element(va, d), AFLOW_MAX_LEVEL, &diff))
            unknown = true;
        else if (diff != 0)
            return OTHER_ELEMENT;
    }
    return unknown ? MAYBE_ELEMENT : SAME_ELEMENT;
}

/* One step of a chain: from a statement to the one later statement up to
 * the chain's end that reads the value it stored. */
struct ChainLink {
    ILNode* from;
    ILNode* to;
    ILNode* use;
};

/* The read of from's target by the next statement of the chain, which
 * lies after from (place from_at) and no later than the end (place
 * end_at), up to the first statement that stores the target again (which
 * still reads the value before its store); null when no statement there
 * reads it, more than one may, or something there may write it without
 * surely writing it.  The target is a variable or an element of an array
 * other than the recurrence's own.  The reading statement goes to
 * reader. */
ILNode* next_link(ILNode* from, size_t from_at, size_t end_at, const std::vector<ILNode*>& stmts, BBlock* body,
                  const Object* recurrence_array, ILNode** reader)
{
    *reader = nullptr;
    ILNode* left = IL_Op(from, 1);
    const bool scalar = Hopt_IsOptVarNode(left);
    ILNode* target = scalar ? left : element_leaf(left);
    Object* o = target && RP(target) ? RP(target)->Object : nullptr;
    if (!o || o == recurrence_array ||
        (!scalar && (o->Kind != OBJ_ARRAY || o->AnalysisLevel == UNOPTIMIZABLE)))
        return nullptr;
    RefBlock* rb = Get_RefBlock_In_BBlock(body, o);
    if (!rb || RB_Kind(rb) == DUMMY_REFBLOCK)
        return nullptr;
    std::vector<std::pair<size_t, ILNode*>> reads;
    size_t stored_again = end_at + 1;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const int32_t type = RP_Type(RP(r));
        if (type == ALIAS_REF || type == DUMMY_REF)
            return nullptr;
        if (r == target)
            continue;
        const size_t at = (size_t)(std::find(stmts.begin(), stmts.end(), Hopt_GetStmtOfRef(r)) - stmts.begin());
        if (at <= from_at || at > end_at)
            continue;
        if (!scalar) {
            const int32_t rel = element_relation(target, r);
            if (rel == MAYBE_ELEMENT)
                return nullptr;
            if (rel == OTHER_ELEMENT)
                continue;
        }
        if (RP_Kind(RP(r)) == REF_USE)
            reads.emplace_back(at, r);
        else if (RP_Kind(RP(r)) == REF_DEFINE)
            stored_again = std::min(stored_again, at);
        else
            return nullptr;
    }
    ILNode* found = nullptr;
    for (const auto& [at, r] : reads) {
        if (at > stored_again)
            continue;
        if (found)
            return nullptr;
        found = r;
    }
    if (!found)
        return nullptr;
    *reader = Hopt_GetStmtOfRef(found);
    return scalar ? found : access_of(found);
}

/* The reads in the statement's value of what the link's source stores. */
int32_t reads_of_link(const ChainLink& link)
{
    ILNode* left = IL_Op(link.from, 1);
    const bool scalar = Hopt_IsOptVarNode(left);
    ILNode* target = scalar ? left : element_leaf(left);
    int32_t reads = 0;
    IL_VisitPreOrder(IL_Op(link.to, 2), [&](ILNode* n) {
        if (IL_Shape(n) != IL_SHAPE_LEAF || IL_Kind(n) == IL_ARRAY_BASE || !Dflow_IsRefNode(n) || !RP(n) ||
            RP(n)->Object != RP(target)->Object || RP_Kind(RP(n)) != REF_USE)
            return;
        if (scalar || element_relation(target, n) != OTHER_ELEMENT)
            ++reads;
    });
    return reads;
}

/* The entry table of a chain from its links, the recurrence's own link
 * (from the end to the first statement) first. */
BackSubstChain* chain_of_links(const std::vector<ChainLink>& links, const Loop* loop)
{
    const int32_t n = (int32_t)links.size();
    auto* chain = new_records<BackSubstChain>(1);
    chain->entries = new_records<BackSubstEntry>(n);
    chain->entry_count = n;
    for (int32_t i = 0; i < n; ++i) {
        ILNode* s = links[(size_t)i].to;
        int32_t in = 0, out = 0;
        for (const ChainLink& l : links) {
            in += l.to == s ? 1 : 0;
            out += l.from == s ? 1 : 0;
        }
        if (in > 1 || (i > 0 && reads_of_link(links[(size_t)i]) > 1))
            fail(__LINE__, "使用点が２つ以上ある");
        if (in != 1 || out != 1)
            fail(__LINE__, "定義と使用が１対１でない");
        BackSubstEntry& e = chain->entries[i];
        e.statement = s;
        e.use = links[(size_t)i].use;
        count_path(&e, &chain->cost, IL_Op(s, 2), loop);
    }
    chain->cost.attr_code = Hopt_NodeAttrCode(IL_Op(links[0].from, 1));
    return chain;
}

/* The chain of a candidate: from the read of the element the previous
 * iteration stored, through the statements that read in turn what the
 * one before stored, to the store.  Null when it breaks anywhere. */
BackSubstChain* chain_of(ILNode* def, ILNode* first, const std::vector<ILNode*>& stmts, BBlock* body, Loop* loop)
{
    ILNode* def_leaf = stored_element(def);
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    if (!def_leaf || !chain_statement(first, &left, &right))
        return nullptr;
    const size_t first_at = (size_t)(std::find(stmts.begin(), stmts.end(), first) - stmts.begin());
    const size_t end_at = (size_t)(std::find(stmts.begin(), stmts.end(), def) - stmts.begin());
    if (first_at > end_at || end_at == stmts.size())
        return nullptr;
    ILNode* use = recurrence_use(first, def_leaf, body, loop);
    std::vector<int32_t> positions;
    if (!use || !path_of(use, right, loop, &positions))
        return nullptr;
    std::vector<ChainLink> links{{def, first, use}};
    for (size_t at = first_at; at != end_at;) {
        ILNode* from = stmts[at];
        ILNode* to = nullptr;
        ILNode* read = next_link(from, at, end_at, stmts, body, RP(def_leaf)->Object, &to);
        if (!to || !chain_statement(to, &left, &right) || !path_of(read, right, loop, &positions))
            return nullptr;
        links.push_back({from, to, read});
        at = (size_t)(std::find(stmts.begin(), stmts.end(), to) - stmts.begin());
    }
    return chain_of_links(links, loop);
}

bool in_chain(const BackSubstChain* c, const ILNode* s)
{
    for (int32_t i = 0; i < c->entry_count; ++i)
        if (c->entries[i].statement == s)
            return true;
    return false;
}

bool in_chains(const BackSubstChain* list, const ILNode* s)
{
    for (const BackSubstChain* c = list; c; c = c->next)
        if (in_chain(c, s))
            return true;
    return false;
}

/* The element a chain stores (its last statement's) and the one it reads
 * from the previous iteration (its first statement's). */
ILNode* chain_store(const BackSubstChain* c) { return element_leaf(IL_Op(c->entries[c->entry_count - 1].statement, 1)); }
ILNode* chain_read(const BackSubstChain* c) { return element_leaf(c->entries[0].use); }

Object* object_of_write(const ILNode* left)
{
    if (Hopt_IsOptVarNode(left))
        return RP(left) ? RP(left)->Object : nullptr;
    ILNode* leaf = element_leaf(const_cast<ILNode*>(left));
    return leaf ? RP(leaf)->Object : nullptr;
}

/* The statements besides the chains have a loop-invariant value or an
 * integer target, and no statement outside a chain, of another chain
 * included, stores where that chain stores or reads. */
bool rest_of_body_allows(const BackSubstChain* list, BBlock* body, Loop* loop)
{
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    for (ILNode* s : statements_of(body)) {
        if (s == update)
            continue;
        ILNode* left = nullptr;
        ILNode* right = nullptr;
        if (!Hopt_GetAssignOperands(s, &left, &right) || has_call_or_volatile(s))
            return false;
        if (!in_chains(list, s) && !Hopt_IsLoopInvariantExp(right, loop) &&
            !Hopt_IsIntegerTypeKind(Hopt_NodeAttrCode(left)))
            return false;
        const Object* written = object_of_write(left);
        if (!written)
            return false;
        for (const BackSubstChain* c = list; c; c = c->next) {
            ILNode* def_leaf = chain_store(c);
            if (in_chain(c, s) || RP(def_leaf)->Object != written)
                continue;
            ILNode* store = element_leaf(left);
            if (!store || store_may_hit_chain(def_leaf, chain_read(c), store, loop))
                return false;
        }
    }
    return true;
}
/* The chains' statements still stand in the loop's block, in their order. */
bool still_fits(const BackSubstChain* list, Loop* loop, BBlock** block)
{
    BBlock* body = recurrence_block(loop);
    *block = body;
    if (!body)
        return false;
    const std::vector<ILNode*> stmts = statements_of(body);
    for (const BackSubstChain* c = list; c; c = c->next) {
        size_t at = 0;
        for (int32_t i = 0; i < c->entry_count; ++i) {
            while (at < stmts.size() && stmts[at] != c->entries[i].statement)
                ++at;
            if (at == stmts.size())
                return false;
        }
    }
    return true;
}

/* An operand a later copy may read again: one that nothing in the block
 * changes before the update. */
bool stays_put(const ILNode* n, BBlock* body, const Loop* loop)
{
    if (Hopt_IsLoopInvariantExp(n, loop))
        return true;
    if (Hopt_IsOptVarNode(n))
        return RP(n) && !Hopt_IsDefinedInBBlock(RP(n)->Object, body);
    if (IL_Kind(n) != IL_SUBSCRIPT_INDEX)
        return false;
    const Object* cv = Hopt_GetLoopControlVar(loop);
    return !IL_AnyNode(n, [&](const ILNode* x) {
        if (Hopt_IsOptVarNode(x))
            return !RP(x) || (RP(x)->Object != cv && Hopt_IsDefinedInBBlock(RP(x)->Object, body));
        if (x != n && IL_Kind(x) == IL_SUBSCRIPT_INDEX)
            return true;
        const ILNode* leaf = IL_Shape(x) == IL_SHAPE_LEAF && Dflow_IsRefNode(x) ? x : nullptr;
        return leaf && RP(leaf) && Hopt_IsDefinedInBBlock(RP(leaf)->Object, body);
    });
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

void add_temp(BackSubstChain* c, ILNode* assign)
{
    auto** grown = new_records<ILNode*>(c->temp_count + 1);
    for (int32_t i = 0; i < c->temp_count; ++i)
        grown[i] = c->temps[i];
    grown[c->temp_count] = assign;
    if (c->temps)
        FreeMem(c->temps);
    c->temps = grown;
    ++c->temp_count;
}

/* Every leaf of the temporary's Object in the tree read from the other
 * temporary instead. */
void rename_temp(ILNode* tree, const Object* from, Object* to)
{
    std::vector<ILNode*> leaves;
    IL_VisitPreOrder(tree, [&](ILNode* n) {
        if (Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == from)
            leaves.push_back(n);
    });
    for (ILNode* n : leaves)
        IL_ReplaceNode(n, temp_ref(to, RP_Kind(RP(n))));
}

ILNode* copy_in(const HoptCopyMap& map, const ILNode* s)
{
    for (const auto& pair : map)
        if (pair.first == s)
            return pair.second;
    return nullptr;
}

/* The node at the same place of a copy of the statement: the same kinds,
 * ATTR codes and operand counts all the way down. */
ILNode* same_place(ILNode* copy_value, const ILNode* value, const std::vector<int32_t>& positions)
{
    const ILNode* n = value;
    ILNode* m = copy_value;
    for (int32_t at : positions) {
        if (!m || IL_Kind(m) != IL_Kind(n) || Hopt_NodeAttrCode(m) != Hopt_NodeAttrCode(n))
            return nullptr;
        const int32_t count = IL_OperandCount(n);
        if (count < 1 || count > 3)
            fail(__LINE__, "オペランド数がおかしい");
        if (IL_OperandCount(m) != count)
            return nullptr;
        n = IL_Op(n, at);
        m = IL_Op(m, at);
    }
    return m && IL_Kind(m) == IL_Kind(n) ? m : nullptr;
}

/* The operand positions from the root down to the node. */
std::vector<int32_t> positions_to(const ILNode* root, ILNode* node)
{
    std::vector<int32_t> positions;
    for (ILNode* c = node; c != root; c = IL_Parent(c))
        positions.push_back(IL_Op(IL_Parent(c), 1) == c ? 1 : 2);
    std::reverse(positions.begin(), positions.end());
    return positions;
}

/* Whether another reference of the array may address the element that the
 * chain's first use reads within the copies of one unrolled iteration: the
 * substituted copies read that element where they stand, later than the
 * first copy did, so a store of a copy in between would change it.  A
 * reference in or after the use's statement reaches one copy further. */
bool first_use_overtaken(const BackSubstEntry& e, BBlock* body, const Loop* loop, int64_t step, int32_t amount)
{
    ILNode* use_leaf = element_leaf(e.use);
    if (!use_leaf)
        return false;
    Object* o = RP(use_leaf)->Object;
    RefBlock* rb = Get_RefBlock_In_BBlock(body, o);
    const int32_t moving = moving_dimension(use_leaf, loop);
    const int32_t coeff = moving ? ENF_Coeff_Of_Loop_Var(SNF_Vector_Element(SNF_Vector_Of_RefPoint(use_leaf), moving),
                                                         CflowNestLevelInScope(loop))
                                 : 0;
    if (!rb || !coeff)
        return true;
    const std::vector<ILNode*> stmts = statements_of(body);
    const auto place = [&](const ILNode* s) { return std::find(stmts.begin(), stmts.end(), s) - stmts.begin(); };
    const auto use_at = place(e.statement);
    const int64_t per_copy = coeff * step;
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        if (r == use_leaf)
            continue;
        int32_t diff = 0;
        const int32_t where = offset_between(use_leaf, r, moving, &diff);
        if (where == SURELY_APART)
            continue;
        if (where == UNKNOWN_OFFSET)
            return true;
        if (diff % per_copy != 0)
            continue;
        const int64_t copies_away = -diff / per_copy;
        const int64_t reach = amount + (place(Hopt_GetStmtOfRef(r)) >= use_at ? 1 : 0);
        if (copies_away > 0 && copies_away < reach)
            return true;
    }
    return false;
}

} // namespace

int32_t Hopt_FindBackSubstitution(BackSubstChain** list, Loop* loop)
{
    if (!list)
        fail(__LINE__, "リストへのポインタがNULL");
    if (*list)
        fail(__LINE__, "リストにゴミが存在する");
    if (!opt_hopt_back_substitute || !loop || !reordering_allowed(loop))
        return 0;
    int64_t step = 0;
    BBlock* body = recurrence_block(loop);
    if (!body || !Hopt_GetLoopConstStep(loop, &step) || step == 0)
        return 0;
    Hopt_EnsureSubscriptInfo(loop);
    const ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    const std::vector<ILNode*> stmts = statements_of(body);
    /* every store with every statement that reads its array at one fixed
     * positive distance */
    BackSubstPair* pairs = nullptr;
    BackSubstPair** pair_tail = &pairs;
    for (ILNode* def : stmts) {
        ILNode* def_leaf = def == update ? nullptr : stored_element(def);
        if (!def_leaf)
            continue;
        for (ILNode* use : stmts)
            if (use != update && candidate_pair(def_leaf, use, loop)) {
                auto* p = new_records<BackSubstPair>(1);
                p->def = def;
                p->use = use;
                *pair_tail = p;
                pair_tail = &p->next;
            }
    }
    BackSubstChain* found = nullptr;
    BackSubstChain** tail = &found;
    for (BackSubstPair* p = pairs; p; p = p->next) {
        p->chain = chain_of(p->def, p->use, stmts, body, loop);
        p->length = p->chain ? p->chain->entry_count : 0;
        if (!p->chain)
            continue;
        /* a statement substituted for two chains would need both */
        bool shared = false;
        for (int32_t i = 0; i < p->chain->entry_count && !shared; ++i)
            shared = in_chains(found, p->chain->entries[i].statement);
        if (shared) {
            Hopt_FreeBackSubstitution(&p->chain);
            continue;
        }
        *tail = p->chain;
        tail = &p->chain->next;
    }
    while (pairs) {
        BackSubstPair* next = pairs->next;
        FreeMem(pairs);
        pairs = next;
    }
    if (found && !rest_of_body_allows(found, body, loop))
        Hopt_FreeBackSubstitution(&found);
    *list = found;
    return found ? 1 : 0;
}

void Hopt_PrepareBackSubstitution(BackSubstChain** list, Loop* loop, int32_t amount)
{
    if (!list || !*list)
        return;
    BBlock* body = nullptr;
    if (!opt_hopt_back_substitute || !loop || amount < 2 || !reordering_allowed(loop) ||
        !still_fits(*list, loop, &body)) {
        Hopt_FreeBackSubstitution(list);
        return;
    }
    int64_t step = 0;
    if (!Hopt_GetLoopConstStep(loop, &step) || step == 0)
        fail(__LINE__, "増分値がおかしい");
    Hopt_EnsureSubscriptInfo(loop);
    for (const BackSubstChain* c = *list; c; c = c->next) {
        ILNode* store = chain_store(c);
        ILNode* read = chain_read(c);
        if (!store || !read || !previous_element(store, read, loop)) {
            Hopt_FreeBackSubstitution(list);
            return;
        }
    }
    for (BackSubstChain* c = *list; c; c = c->next)
        for (int32_t i = 0; i < c->entry_count; ++i) {
            BackSubstEntry& e = c->entries[i];
            ILNode* value = IL_Op(e.statement, 2);
            reassociate_path(e.use, value);
            std::vector<ILNode*> late;
            for (ILNode* child = e.use; child != value;) {
                ILNode* parent = IL_Parent(child);
                if (IL_OperandCount(parent) == 2) {
                    ILNode* other = IL_Op(parent, IL_Op(parent, 1) == child ? 2 : 1);
                    if (!stays_put(other, body, loop))
                        late.push_back(other);
                }
                child = parent;
            }
            if (i == 0 && first_use_overtaken(e, body, loop, step, amount)) {
                ILNode* read = temp_ref(Create_Temp_Object(IL_GetNodeType(e.use), 1), REF_USE);
                ILNode* element = e.use;
                Hopt_ReplaceNode(element, read, 0);
                ILNode* assign = new_assign(temp_ref(RP(read)->Object, REF_DEFINE), element);
                Hopt_InsertStmtBefore(assign, e.statement);
                Hopt_RegisterTreeToReanalyze(assign);
                add_temp(c, assign);
                e.use = read;
            }
            for (ILNode* other : late) {
                Object* t = Create_Temp_Object(IL_GetNodeType(other), 1);
                Hopt_ReplaceNode(other, temp_ref(t, REF_USE), 0);
                ILNode* assign = new_assign(temp_ref(t, REF_DEFINE), other);
                Hopt_InsertStmtBefore(assign, e.statement);
                Hopt_RegisterTreeToReanalyze(assign);
                add_temp(c, assign);
            }
            Hopt_RegisterTreeToReanalyze(e.statement);
        }
}

void Hopt_ApplyBackSubstitution(BackSubstChain** list, Loop* loop, int32_t copies, const std::vector<HoptCopyMap>& maps)
{
    if (!list || !*list)
        return;
    BBlock* body = nullptr;
    if (!opt_hopt_back_substitute || !loop || copies < 2 || (int32_t)maps.size() < copies - 1 ||
        !still_fits(*list, loop, &body)) {
        Hopt_FreeBackSubstitution(list);
        return;
    }
    for (BackSubstChain* c = *list; c; c = c->next) {
        const int32_t n = c->entry_count;
        /* where each statement reads its predecessor's value, and the
         * statement in every body */
        std::vector<std::vector<int32_t>> positions((size_t)n);
        std::vector<std::vector<ILNode*>> stmts((size_t)copies, std::vector<ILNode*>((size_t)n, nullptr));
        bool located = true;
        for (int32_t j = 0; j < n && located; ++j) {
            const BackSubstEntry& e = c->entries[j];
            ILNode* value = IL_Op(e.statement, 2);
            located = path_of(e.use, value, loop, &positions[(size_t)j]);
            stmts[0][(size_t)j] = e.statement;
            for (int32_t k = 1; k < copies && located; ++k) {
                ILNode* s = copy_in(maps[(size_t)k - 1], e.statement);
                located = s && IL_Kind(s) == IL_ASSIGN && same_place(IL_Op(s, 2), value, positions[(size_t)j]);
                stmts[(size_t)k][(size_t)j] = s;
            }
        }
        if (!located)
            continue;
        /* each body's temporaries its own, so that the later copies
         * still find the earlier ones' operands */
        for (int32_t t = 0; t < c->temp_count; ++t) {
            const ILNode* assign = c->temps[t];
            const Object* temp = RP(IL_Op(assign, 1)) ? RP(IL_Op(assign, 1))->Object : nullptr;
            if (!temp)
                fail(__LINE__, "一時変数の定義がない");
            for (int32_t k = 1; k < copies; ++k) {
                ILNode* copied = copy_in(maps[(size_t)k - 1], assign);
                if (!copied)
                    fail(__LINE__, "一時変数の定義の複写がない");
                Object* own = Create_Temp_Object(temp->Type, 1);
                rename_temp(copied, temp, own);
                for (ILNode* s : stmts[(size_t)k])
                    rename_temp(s, temp, own);
            }
        }
        /* The last statement's value of every copy written in terms of the
         * element from before the unrolled iteration: from the
         * second-to-last statement down to the first, the read of each
         * statement's value is replaced by that statement's value, and the
         * first statement's read by the previous copy's substituted value. */
        const auto read_in = [&](ILNode* v, int32_t j) -> ILNode* {
            ILNode* at = follow(v, positions[(size_t)j]);
            if (!at)
                fail(__LINE__, "使用点が見つからない");
            return at;
        };
        /* by put in the place of hole, which may be the whole tree */
        const auto plug = [](ILNode** root, ILNode* hole, ILNode* by) {
            if (hole == *root) {
                IL_FreeTree(*root);
                *root = by;
            } else {
                IL_ReplaceNode(hole, by);
            }
        };
        /* every substituted value with its read of the element from
         * before the unrolled iteration brought to the bottom of its
         * chains again */
        std::vector<ILNode*> substituted;
        std::vector<int32_t> innermost;
        for (int32_t k = 0; k < copies; ++k) {
            ILNode* v = IL_CopyTree(IL_Op(stmts[(size_t)k][(size_t)n - 1], 2));
            ILNode* hole = read_in(v, n - 1);
            for (int32_t j = n - 2; j >= 0; --j) {
                ILNode* inner = IL_CopyTree(IL_Op(stmts[(size_t)k][(size_t)j], 2));
                ILNode* next_hole = read_in(inner, j);
                plug(&v, hole, inner);
                hole = next_hole;
            }
            if (k > 0) {
                ILNode* previous = IL_CopyTree(substituted.back());
                ILNode* read = follow(previous, innermost);
                if (!read)
                    fail(__LINE__, "使用点が見つからない");
                plug(&v, hole, previous);
                hole = read;
            }
            reassociate_path(hole, v);
            innermost = positions_to(v, hole);
            substituted.push_back(v);
        }
        const int32_t first = c->cost.count[3] != 0 ? copies - 1 : 0;
        for (int32_t k = 0; k < copies; ++k) {
            ILNode* last = stmts[(size_t)k][(size_t)n - 1];
            if (k < first || (k == 0 && n == 1)) {
                IL_FreeTree(substituted[(size_t)k]);
                if (k < first)
                    continue;
            } else {
                IL_ReplaceNode(IL_Op(last, 2), substituted[(size_t)k]);
                Hopt_RegisterTreeToReanalyze(last);
            }
            Hopt_ReportTransformation("同次型後退代入", true, loop, last);
        }
    }
    Hopt_FreeBackSubstitution(list);
}

void Hopt_FreeBackSubstitution(BackSubstChain** list)
{
    if (!list)
        return;
    for (BackSubstChain* c = *list; c;) {
        BackSubstChain* next = c->next;
        if (c->entries)
            FreeMem(c->entries);
        if (c->temps)
            FreeMem(c->temps);
        FreeMem(c);
        c = next;
    }
    *list = nullptr;
}
