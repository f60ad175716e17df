/*
 * Structure conversion of loops (see par_struct_conversion.h).  Each
 * conversion is a pattern match: whatever does not match exactly is left as
 * it was, without a word.  Beyond the shapes themselves, a rewrite is made
 * only where it keeps the program's meaning: the variables the patterns
 * rely on keep their values through the loop, and the indices whose final
 * values change are dead after it.
 */
#include "Parallelize/par_struct_conversion.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "Parallelize/par_transform.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_entry.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

constexpr const char* kSource = "Parallelize/struct_conversion";
constexpr int32_t kIntCode = 5; /* the attribute code of the constants made here */
enum { GT = COND_GT, NE = COND_NE, LE = COND_LE };

Object* var_object(const ILNode* n) { return n && Hopt_IsOptVarNode(n) ? Get_Object_Of_Node(n) : nullptr; }
bool is_var(const ILNode* n, const Object* o) { return o && var_object(n) == o; }
bool is_const(const ILNode* n, int64_t value)
{
    int64_t v = 0;
    return n && IL_Kind(n) == IL_CONST && Hopt_GetIntConstValue(n, &v) && v == value;
}
bool is_binary(const ILNode* n, int32_t kind, ILNode** a, ILNode** b)
{
    return n && IL_Kind(n) == kind && Hopt_GetOperandsOfKind(kind, n, a, b);
}
/* COMP(v, right, code) with v a variable of the Object. */
bool is_comp_of(const ILNode* n, const Object* v, int32_t code, ILNode** right)
{
    ILNode *a = nullptr, *b = nullptr;
    int32_t c = -1;
    return n && IL_Kind(n) == IL_COMP && Hopt_DecomposeCompNode(n, &a, &b, &c) && c == code && is_var(a, v) &&
           (*right = b) != nullptr;
}

/* ---- the if chain ------------------------------------------------------------ */

/* The four ranges' bounds over the two variables of N = (X + Y) * 2. */
struct Ranges {
    const Object* i;
    const Object* x;
    const Object* y;
};

bool is_sum_xy(const ILNode* n, const Ranges& r)
{
    ILNode *a = nullptr, *b = nullptr;
    return is_binary(n, IL_ADD, &a, &b) && is_var(a, r.x) && is_var(b, r.y);
}
/* MUL(v, 2) */
bool is_twice(const ILNode* n, const Object* v)
{
    ILNode *a = nullptr, *b = nullptr;
    return is_binary(n, IL_MUL, &a, &b) && is_var(a, v) && is_const(b, 2);
}
/* ADD(X, MUL(Y, 2)) */
bool is_x_2y(const ILNode* n, const Ranges& r)
{
    ILNode *a = nullptr, *b = nullptr;
    return is_binary(n, IL_ADD, &a, &b) && is_var(a, r.x) && is_twice(b, r.y);
}
/* ADD(MUL(X, 2), MUL(Y, 2)) */
bool is_2x_2y(const ILNode* n, const Ranges& r)
{
    ILNode *a = nullptr, *b = nullptr;
    return is_binary(n, IL_ADD, &a, &b) && is_twice(a, r.x) && is_twice(b, r.y);
}

/* BIT_AND(COMP(i, low, >), COMP(i, high, <=)); the bounds' shapes are the
 * callers'.  C writes the test as (... & ...) != 0: that is the same test. */
bool range_test(const ILNode* cond, const Ranges& r, ILNode** low, ILNode** high)
{
    ILNode *a = nullptr, *b = nullptr;
    int32_t code = -1;
    if (cond && IL_Kind(cond) == IL_COMP && Hopt_DecomposeCompNode(cond, &a, &b, &code) && code == NE &&
        is_const(b, 0) && a && IL_Kind(a) == IL_BIT_AND)
        cond = a;
    ILNode *lower = nullptr, *upper = nullptr;
    return is_binary(cond, IL_BIT_AND, &lower, &upper) && is_comp_of(lower, r.i, GT, low) &&
           is_comp_of(upper, r.i, LE, high);
}
bool is_range_a(const ILNode* c, const Ranges& r)
{
    ILNode* y = nullptr;
    return is_comp_of(c, r.i, LE, &y) && is_var(y, r.y);
}
bool is_range_b(const ILNode* c, const Ranges& r)
{
    ILNode *low = nullptr, *high = nullptr;
    return range_test(c, r, &low, &high) && is_var(low, r.y) && is_sum_xy(high, r);
}
bool is_range_c(const ILNode* c, const Ranges& r)
{
    ILNode *low = nullptr, *high = nullptr;
    return range_test(c, r, &low, &high) && is_sum_xy(low, r) && is_x_2y(high, r);
}
bool is_range_d(const ILNode* c, const Ranges& r)
{
    ILNode *low = nullptr, *high = nullptr;
    return range_test(c, r, &low, &high) && is_x_2y(low, r) && is_2x_2y(high, r);
}

ILNode* last_if(const BBlock* b)
{
    ILNode* s = Hopt_GetNthStmtFromEnd(b, 1);
    return s && IL_Kind(s) == IL_IF ? s : nullptr;
}
bool two_way(const BBlock* b) { return b && Hopt_GetBBlockExitKind(b) == HOPT_EXIT_BRANCH; }
BBlock* taken(const BBlock* b) { return Hopt_GetSuccOfEdgeKind(b, EDGE_TAKEN); }
BBlock* not_taken(const BBlock* b) { return Hopt_GetSuccOfEdgeKind(b, EDGE_NOT_TAKEN); }
/* The block ends in a jump to the target. */
bool jumps_to(const BBlock* b, const BBlock* target)
{
    return b && Hopt_GetBBlockExitKind(b) == HOPT_EXIT_UNCOND && BBlock_NumSucc(b) == 1 &&
           Hopt_GetSuccOfEdgeKind(b, EDGE_UNCOND) == target;
}

/* The arm of a range: the test's taken block is itself a two-way test
 * whose not-taken block jumps to `join`; that block. */
BBlock* arm_end(const BBlock* test, const BBlock* join)
{
    BBlock* first = two_way(test) ? taken(test) : nullptr;
    BBlock* last = two_way(first) ? not_taken(first) : nullptr;
    return jumps_to(last, join) ? last : nullptr;
}

/* The blocks other than the test that lead to the join, each of them on
 * the test's taken arm (where the range held); false when one is not. */
bool arm_exits(const BBlock* test, const BBlock* join, std::vector<BBlock*>* exits)
{
    const BBlock* arm = taken(test);
    for (const BBlockEdge* e = join->HeadPredList; e; e = e->Next) {
        BBlock* p = e->BBlock_;
        if (p == test)
            continue;
        if (!p || p == join || !CflowIsDominator(arm, p) || Hopt_GetBBlockExitKind(p) != HOPT_EXIT_UNCOND)
            return false;
        exits->push_back(p);
    }
    return true;
}

/* The assignment N = (X + Y) * 2 that the limit's one certain dependence
 * leads to; X and Y in *r. */
ILNode* limit_definition(const ILNode* limit, Ranges* r)
{
    const RefPoint* p = RP(limit);
    const Dependence* certain = nullptr;
    int32_t count = 0;
    for (const Dependence* d = p ? p->DependenceList : nullptr; d; d = d->Next)
        if (d->DependFlagWord & DF_IsCertain) {
            certain = d;
            ++count;
        }
    if (count != 1 || !certain->OppositeSide)
        return nullptr;
    const ILNode* other = certain->OppositeSide;
    if (RP(other) && RP(other)->Object && RP(other)->Object->Kind == OBJ_DUMMY)
        LogicalError(kSource, __LINE__, 1, "ダミー変数には依存はない", nullptr);
    if (const ILNode* parent = IL_Parent(other); parent && IL_Kind(parent) == IL_LINK_VARIABLE_CHILD)
        other = parent;
    ILNode* stmt = Hopt_GetStmtOfRef(other);
    ILNode *left = nullptr, *value = nullptr, *sum = nullptr, *two = nullptr, *x = nullptr, *y = nullptr;
    if (!Hopt_GetAssignOperands(stmt, &left, &value) || !is_var(left, var_object(limit)) ||
        !is_binary(value, IL_MUL, &sum, &two) || !is_const(two, 2) || !is_binary(sum, IL_ADD, &x, &y))
        return nullptr;
    r->x = var_object(x);
    r->y = var_object(y);
    return r->x && r->y ? stmt : nullptr;
}

/* X and Y hold in the loop the values N was computed from: nothing
 * defines them between N's assignment and the loop, nor in it. */
bool bounds_hold(ILNode* definition, const Ranges& r, Loop* loop)
{
    for (const Object* o : {r.x, r.y}) {
        auto* v = const_cast<Object*>(o);
        if (Is_Object_Defined_In_Loop(v, loop) || Def_Exists_Between_Node_And_BBlock(v, definition, loop->LoopHeader))
            return false;
    }
    return true;
}

/* A test on every way into the loop shows v >= bound there: a dominator
 * of the header ends in a signed comparison of v with a constant, the one
 * successor of it on the way to the loop is entered from it alone, and
 * nothing defines v between the test and the loop.  The rewrites below
 * rely on such bounds (the ranges in order, the nest's trip counts), which
 * no limit of the loop gives them. */
bool known_at_least(const Object* v, int64_t bound, Loop* loop)
{
    BBlock* header = loop->LoopHeader;
    int steps = 0;
    for (BBlock* d = CflowImmdForwardDominator(header); d && ++steps < 10000; d = CflowImmdForwardDominator(d)) {
        ILNode* test = two_way(d) ? last_if(d) : nullptr;
        const ILNode* cond = test ? Hopt_GetIfCondition(test) : nullptr;
        ILNode *a = nullptr, *b = nullptr;
        int32_t code = -1;
        if (!cond || IL_Kind(cond) != IL_COMP || !Hopt_DecomposeCompNode(cond, &a, &b, &code))
            continue;
        if (is_var(b, v) && a && IL_Kind(a) == IL_CONST) {
            std::swap(a, b);
            static const int32_t mirror[] = {COND_LT, COND_GT, COND_NE, COND_EQ, COND_LE, COND_GE};
            code = code >= 0 && code < 6 ? mirror[code] : -1;
        }
        int64_t c = 0;
        if (!is_var(a, v) || Hopt_IsUnsignedAttr(Hopt_NodeAttrCode(a)) || !b || IL_Kind(b) != IL_CONST ||
            !Hopt_GetIntConstValue(b, &c) || code < 0 || code > 5)
            continue;
        static const int32_t negation[] = {COND_LE, COND_GE, COND_EQ, COND_NE, COND_LT, COND_GT};
        for (const bool holds : {true, false}) {
            BBlock* s = holds ? taken(d) : not_taken(d);
            if (!s || s == d || BBlock_NumPred(s) != 1 || !CflowIsDominator(s, header))
                continue;
            const int32_t k = holds ? code : negation[code];
            const int64_t least = k == COND_GT ? c + 1 : k == COND_GE || k == COND_EQ ? c : INT64_MIN;
            if (least >= bound && !Def_Exists_Between_Node_And_BBlock(const_cast<Object*>(v), test, header))
                return true;
        }
    }
    return false;
}

/* Every run of the body sees the loop's test hold: the loop is tested at
 * its header, or a guard in front skips it when it would run no
 * iteration. */
bool body_runs_under_test(const Loop* loop)
{
    return !Hopt_TestsAtEnd(loop) || Hopt_GetZeroTripGuard(loop) || Hopt_IsZeroTripCheckUnnecessary(loop);
}

void update_after_change(Loop* loop)
{
    if (Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop))
        CflowUpdateLoop(outer, 16);
    Register_All_Objects_To_Reanalyze();
}

/* ---- un-collapsing ------------------------------------------------------------- */

/* ADD(v, -1) */
bool is_less_one(const ILNode* n, const Object* v)
{
    ILNode *a = nullptr, *b = nullptr;
    return is_binary(n, IL_ADD, &a, &b) && is_var(a, v) && is_const(b, -1);
}

ILNode* use(const Object* o) { return Make_Ref_Node_Of_Object(const_cast<Object*>(o), REF_USE); }
ILNode* num(int64_t v) { return Par_MakeIntConstNode(v, kIntCode); }
ILNode* assign(const Object* o, ILNode* value)
{
    return Hopt_MakeBinaryNode(IL_ASSIGN, Make_Ref_Node_Of_Object(const_cast<Object*>(o), REF_DEFINE), value);
}
void place_after(ILNode* statement, ILNode* position)
{
    Hopt_InsertStmtAfter(statement, position);
    Register_RefPoints_Of_Tree(statement);
}
void place_at_end(ILNode* statement, BBlock* block)
{
    Hopt_AppendStmtToBBlock(statement, block);
    Register_RefPoints_Of_Tree(statement);
}
/* v = v + 1 */
ILNode* increment(const Object* o) { return assign(o, Hopt_MakeBinaryNode(IL_ADD, use(o), num(1))); }

/* The loops of the tree below the root, inner loops first. */
void post_order(Loop* loop, std::vector<BBlock*>* headers)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        post_order(c, headers);
    if (!Cflow_IsDummyLoop(loop) && loop->LoopHeader)
        headers->push_back(loop->LoopHeader);
}

/* ---- the implied DO -------------------------------------------------------------- */

constexpr int32_t kModeCode = 8; /* the attribute code of an I/O call's mode word */
/* the mode words of a one-element transfer and the bit that makes it a section's */
constexpr int64_t kElementModes[] = {0x8010000, 0x1010000};
constexpr int64_t kSectionBit = 0x100;

std::string routine_of(const ILNode* call)
{
    const ILNode* id = call && IL_Kind(call) == IL_LIB_CALL ? IL_Op(call, 2) : nullptr;
    const DictSymbol* s = id && IL_Kind(id) == IL_ID ? IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL) : nullptr;
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

/* A call of the formatted I/O runtime's transfer of one element a(i):
 * its mode constant and the index leaf, i, of the item. */
struct ElementTransfer {
    ILNode* call;
    ILNode* mode;
    int64_t mode_value;
    ILNode* item;
    ILNode* index;
};
bool element_transfer(ILNode* call, const Object* i, ElementTransfer* t)
{
    ILNode* list = IL_Op(call, 1);
    if (!IL_IsList(list) || IL_ListLength(list) != 2)
        return false;
    ILNode* mode = IL_ListFirst(list);
    ILNode* item = IL_NextElement(mode);
    if (IL_Kind(mode) != IL_PARAM || !item || IL_Kind(item) != IL_PARAM)
        return false;
    ILNode* value = IL_Op(mode, 1);
    int64_t v = 0;
    if (!value || IL_Kind(value) != IL_CONST || Hopt_NodeAttrCode(value) != kModeCode ||
        !Hopt_GetIntConstValue(value, &v) || (v != kElementModes[0] && v != kElementModes[1]))
        return false;
    ILNode* element = IL_Op(item, 1);
    ILNode* subscripts = element && IL_Kind(element) == IL_SUBSCRIPT_INDEX ? IL_Op(element, 2) : nullptr;
    if (!subscripts || IL_Kind(subscripts) != IL_SUBSCRIPT_LIST || IL_ListLength(subscripts) != 1 ||
        !is_var(IL_ListFirst(subscripts), i))
        return false;
    *t = {call, value, v, item, IL_ListFirst(subscripts)};
    return true;
}

/* A PARAM of the value, typed as an int constant. */
ILNode* param(ILNode* value, uint32_t low_bits)
{
    ILNode* p = IL_NewNode(IL_PARAM);
    IL_CopyNodeType(p, value);
    IL_SetWord32(p, 3, (IL_Word32(p, 3) & ~0x3Fu) | low_bits);
    IL_SetOperand(p, 1, value);
    return p;
}
ILNode* param_list(uint32_t type_code)
{
    ILNode* l = IL_NewNode(IL_PARAM_LIST);
    IL_SetNodeType(l, 0, type_code);
    return l;
}

} // namespace

bool Par_ConvertIfChain(Loop* loop)
{
    int64_t step = 0;
    ILNode* limit = Hopt_IsDoFormLoop(loop) ? Hopt_GetLoopLimitExp(loop) : nullptr;
    Ranges r {Hopt_GetLoopControlVar(loop), nullptr, nullptr};
    if (!limit || !r.i || !Hopt_GetLoopConstStep(loop, &step) || step < 1 || !var_object(limit) ||
        !Hopt_CheckLoopControlVarUse(loop))
        return false;
    ILNode* definition = limit_definition(limit, &r);
    if (!definition || !bounds_hold(definition, r, loop))
        return false;
    /* The ranges follow one another, so that one arm rules out the later
     * tests and the last range is what the first three leave below N, only
     * when X and Y are not negative and i never passes N in the body. */
    HoptLoopTest t {};
    if (!Hopt_AnalyzeLoopTerminationTest(loop, &t) || (t.condition != COND_LE && t.condition != COND_LT) ||
        !is_var(t.control, r.i) || var_object(t.limit) != var_object(limit) || !body_runs_under_test(loop) ||
        !known_at_least(r.x, 0, loop) || !known_at_least(r.y, 0, loop))
        return false;

    BBlock *a = nullptr, *b = nullptr, *c = nullptr;
    for (const BBlockListNode* n = loop->BBlockList; n && !c; n = n->next) {
        const ILNode* test = last_if(n->block);
        const ILNode* cond = test ? Hopt_GetIfCondition(test) : nullptr;
        if (!cond)
            continue;
        if (is_range_a(cond, r))
            a = n->block;
        else if (is_range_b(cond, r))
            b = n->block;
        else if (is_range_c(cond, r))
            c = n->block;
    }
    if (!a || !b || !c || !two_way(a) || not_taken(a) != b || !two_way(b) || not_taken(b) != c || !two_way(c))
        return false;
    BBlock* d = not_taken(c);
    BBlock* a2 = arm_end(a, b);
    BBlock* b2 = arm_end(b, c);
    BBlock* c3 = arm_end(c, d);
    if (!a2 || !b2 || !c3 || Hopt_CountStmtsInBBlock(d) != 1 || !last_if(d) ||
        !is_range_d(Hopt_GetIfCondition(last_if(d)), r) || !two_way(d))
        return false;
    BBlock* e = not_taken(d);
    BBlock* d1 = taken(d);
    if (!arm_end(d, e) || d == e || d1 == e)
        return false;

    /* Once a range's arm has run, the later tests fail: every way out of
     * an arm (not only its not-taken block, as in C both arms join) goes
     * on after the chain. */
    std::vector<BBlock*> out_of_a, out_of_b, out_of_c;
    if (!arm_exits(a, b, &out_of_a) || !arm_exits(b, c, &out_of_b) || !arm_exits(c, d, &out_of_c))
        return false;

    /* Range D is what is left once A, B and C fail: i cannot pass N. */
    for (BBlock* p : out_of_c)
        BBlock_DeleteEdge(p, d);
    BBlock_DeleteEdge(d, d1);
    BBlock_DeleteEdge(d, e);
    Hopt_RedirectEdge(c, d, d1);
    BBlock_DeleteStmt(last_if(d), 1);
    BBlock_Delete(d);
    for (BBlock* p : out_of_c)
        BBlock_Connect(p, e, EDGE_UNCOND);
    for (BBlock* p : out_of_a)
        Hopt_RedirectEdge(p, b, e);
    for (BBlock* p : out_of_b)
        Hopt_RedirectEdge(p, c, e);
    update_after_change(loop);
    return true;
}

bool Par_UncollapseLoop(Loop* loop)
{
    ILNode* init = Hopt_IsDoFormLoop(loop) ? Hopt_GetLoopInitStmt(loop) : nullptr;
    ILNode* test = init ? Hopt_GetLoopTestStmt(loop) : nullptr;
    ILNode* update = test ? Hopt_GetLoopUpdateStmt(loop) : nullptr;
    const Object* k = Hopt_GetLoopControlVar(loop);
    int64_t step = 0;
    HoptLoopTest t {};
    if (!update || !k || !is_const(Hopt_GetLoopInitialValue(loop), 1) || !Hopt_GetConstStepOfUpdate(update, &step) ||
        step != 1 || !Hopt_CheckLoopControlVarUse(loop) || !Hopt_AnalyzeLoopTerminationTest(loop, &t) ||
        t.condition != COND_LE)
        return false;
    ILNode *pq = nullptr, *rr = nullptr, *pp = nullptr, *qq = nullptr;
    if (!is_binary(t.limit, IL_MUL, &pq, &rr) || !is_binary(pq, IL_MUL, &pp, &qq))
        return false;
    const Object* p = var_object(pp);
    const Object* q = var_object(qq);
    const Object* rv = var_object(rr);
    for (const Object* o : {p, q, rv})
        if (!o || o == k || Is_Object_Defined_In_Loop(const_cast<Object*>(o), loop))
            return false;
    /* The nest runs Q * R rows of P: the loop's P * Q * R iterations only
     * when P is positive (with P and Q * R both negative the nest would
     * run none), and its inner loop, tested at its end, would run once
     * even for P = 0.  The first iteration must be under the loop's test
     * too: the new outer test would skip a do-while's unconditional one. */
    if (!known_at_least(p, 1, loop) || !body_runs_under_test(loop))
        return false;

    /* J = (K + (-1)) / P + 1; I = K - (J + (-1)) * P */
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
    ILNode* first = Hopt_GetNthStmtFromStart(body, 1);
    ILNode* second = Hopt_GetNthStmtFromStart(body, 2);
    ILNode *jl = nullptr, *jv = nullptr, *il = nullptr, *iv = nullptr;
    if (!Hopt_GetAssignOperands(first, &jl, &jv) || !Hopt_GetAssignOperands(second, &il, &iv))
        return false;
    const Object* j = var_object(jl);
    const Object* i = var_object(il);
    ILNode *quotient = nullptr, *one = nullptr, *km1 = nullptr, *divisor = nullptr;
    if (!j || !i || j == i || j == k || i == k || j == p || j == q || j == rv || i == p || i == q || i == rv ||
        !is_binary(jv, IL_ADD, &quotient, &one) || !is_const(one, 1) ||
        !is_binary(quotient, IL_DIV, &km1, &divisor) || !is_less_one(km1, k) || !is_var(divisor, p))
        return false;
    ILNode *kk = nullptr, *product = nullptr, *jm1 = nullptr, *factor = nullptr;
    if (!is_binary(iv, IL_SUB, &kk, &product) || !is_var(kk, k) || !is_binary(product, IL_MUL, &jm1, &factor) ||
        !is_less_one(jm1, j) || !is_var(factor, p))
        return false;
    if (!Is_Unique_Def_Of_Object_In_Loop(jl, loop) || !Is_Unique_Def_Of_Object_In_Loop(il, loop))
        return false;
    /* The nest leaves K, J and I with other values than the loop did. */
    for (const Object* o : {k, j, i})
        if (Par_IsLiveAfterLoop(const_cast<Object*>(o), loop))
            return false;
    BBlock* latch = nullptr;
    BBlock* exit = Par_TestExitBlock(loop, &latch);
    BBlock* entry = nullptr;
    for (const BBlockEdge* e = loop->LoopHeader->HeadPredList; e; e = e->Next)
        if (e->BBlock_ && !Hopt_IsBBlockInLoop(e->BBlock_, loop)) {
            if (entry)
                return false;
            entry = e->BBlock_;
        }
    if (!exit || !latch || !entry)
        return false;

    /* J = 1 in front of the loop; K keeps its start for a test there that
     * asks whether the loop runs at all. */
    place_after(assign(j, num(1)), init);
    ILNode* inner_update = increment(i);
    Hopt_InsertStmtBefore(inner_update, update);
    BBlock_DeleteStmt(update, 1);
    Register_RefPoints_Of_Tree(inner_update);
    /* the test keeps its sense with I and P for K and the limit */
    Hopt_ReplaceNode(t.limit, use(p), 1);
    Hopt_ReplaceNode(t.control, use(i), 1);
    Register_RefPoints_Of_Tree(test);
    /* the outer loop: IF (J <= Q * R) in front of I = 1 */
    BBlock* outer_test = BBlock_InsertOnEdge(entry, loop->LoopHeader);
    BBlock* start = BBlock_InsertOnEdge(outer_test, loop->LoopHeader);
    BBlock_DeleteEdge(outer_test, start);
    ILNode* goes_on = IL_NewNode(IL_IF);
    IL_SetOperand(goes_on, 1, Hopt_MakeCompNode(use(j), Hopt_MakeBinaryNode(IL_MUL, use(q), use(rv)), LE));
    place_at_end(goes_on, outer_test);
    BBlock_Connect(outer_test, start, EDGE_TAKEN);
    BBlock_Connect(outer_test, exit, EDGE_NOT_TAKEN);
    place_at_end(assign(i, num(1)), start);
    /* the inner loop leaves to J = J + 1 and the outer test */
    Hopt_RedirectEdge(latch, exit, outer_test);
    BBlock* next = BBlock_InsertOnEdge(latch, outer_test);
    place_at_end(increment(j), next);
    /* K = (J + (-1)) * P + I in place of the two index statements */
    ILNode* jm = Hopt_MakeBinaryNode(IL_ADD, use(j), num(-1));
    ILNode* index = assign(k, Hopt_MakeBinaryNode(IL_ADD, Hopt_MakeBinaryNode(IL_MUL, jm, use(p)), use(i)));
    Hopt_InsertStmtBefore(index, first);
    Register_RefPoints_Of_Tree(index);
    BBlock_DeleteStmt(first, 1);
    BBlock_DeleteStmt(second, 1);
    Hopt_InvalidateLoopInfo(loop);
    update_after_change(loop);
    return true;
}

bool Par_ChangeToImpliedDo(Loop* loop)
{
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_CheckLoopControlVarUse(loop))
        return false;
    const Object* i = Hopt_GetLoopControlVar(loop);
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    ILNode* start = Hopt_GetLoopInitialValue(loop);
    HoptLoopTest t {};
    int64_t n = 0;
    ILNode *stepped = nullptr, *by = nullptr;
    ILNode *left = nullptr, *value = nullptr;
    if (!i || !init || !test || !update || !is_const(start, 1) || !Hopt_AnalyzeLoopTerminationTest(loop, &t) ||
        !t.limit || IL_Kind(t.limit) != IL_CONST || !Hopt_GetIntConstValue(t.limit, &n) ||
        !Hopt_GetAssignOperands(update, &left, &value) || !is_binary(value, IL_ADD, &stepped, &by) ||
        !is_var(stepped, i) || !is_const(by, 1))
        return false;
    /* The one transfer moves the elements 1 .. n: the loop must have run
     * exactly those, once each, from a test at its top. */
    const int64_t count = t.condition == COND_LE ? n : t.condition == COND_LT ? n - 1 : 0;
    if (count < 1 || count > INT32_MAX)
        return false;

    /* The nest: the header, holding only the test, and one body block that
     * returns to it. */
    BBlock* header = loop->LoopHeader;
    BBlock* body = Hopt_GetLoopBodyFirstBBlock(loop);
    int32_t blocks = 0;
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        ++blocks;
    if (blocks >= 3 || !body || body == header || IL_GetBBlockOfNode(test) != header ||
        Hopt_CountStmtsInBBlock(header) != 1 || !two_way(header) || BBlock_NumSucc(body) != 1 ||
        !jumps_to(body, header) || IL_GetBBlockOfNode(update) != body || Hopt_CountStmtsInBBlock(body) != 4)
        return false;
    BBlock* exit = taken(header) == body ? not_taken(header) : not_taken(header) == body ? taken(header) : nullptr;
    BBlock* entry = nullptr;
    for (const BBlockEdge* e = header->HeadPredList; e; e = e->Next)
        if (e->BBlock_ != body) {
            if (entry)
                return false;
            entry = e->BBlock_;
        }
    if (!exit || exit == body || exit == header || !entry || BBlock_NumPred(body) != 1)
        return false;

    std::vector<ElementTransfer> transfers;
    for (ILNode* head : IL_Stmts(body)) {
        ILNode* st = IL_Op(head, 1);
        if (st == update)
            continue;
        const std::string name = routine_of(st);
        if (name == "_tk_rint" || name == "_tk_finl")
            continue;
        ElementTransfer e {};
        if (name != "_tk_fio" || !element_transfer(st, i, &e))
            return false;
        transfers.push_back(e);
    }
    /* The loop leaves i at n + 1, the section's transfer at 1. */
    if (Par_IsLiveAfterLoop(const_cast<Object*>(i), loop))
        return false;

    for (const ElementTransfer& e : transfers) {
        ILNode* list = IL_Op(e.call, 1);
        Hopt_ReplaceNode(e.mode, Par_MakeIntConstNode(e.mode_value | kSectionBit, kModeCode), 1);
        Hopt_ReplaceNode(e.index, IL_CopyTree(start), 1);
        /* the item becomes the section (item, count, (stride 0)), then 1 */
        IL_DetachNode(e.item);
        ILNode* section = param_list(1);
        IL_ListAppend(section, e.item);
        IL_ListAppend(section, param(num(count), 7));
        ILNode* strides = param_list(2);
        IL_ListAppend(strides, param(num(0), 0));
        IL_ListAppend(section, strides);
        IL_ListAppend(list, section);
        IL_ListAppend(list, param(num(1), 0));
        Register_RefPoints_Of_Tree(e.call);
    }
    BBlock_DeleteStmt(test, 1);
    BBlock_DeleteStmt(update, 1);
    BBlock_DeleteEdge(header, body);
    BBlock_DeleteEdge(header, exit);
    BBlock_DeleteEdge(body, header);
    Hopt_RedirectEdge(entry, header, body);
    BBlock_Delete(header);
    BBlock_Connect(body, exit, EDGE_UNCOND);
    update_after_change(loop);
    return true;
}

void Par_StructConversion(void)
{
    if (!opt_par_if_conversion && !opt_par_loop_uncollasping && !opt_par_change_to_implied_do)
        return;
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    /* A rewrite rebuilds the loop records of the enclosing loop; the loops
     * are found again through their headers. */
    std::vector<BBlock*> headers;
    post_order(root, &headers);
    bool changed = false;
    for (BBlock* h : headers) {
        auto current = [h]() -> Loop* {
            Loop* l = h->Ext ? h->Ext->BelongingLoop : nullptr;
            return l && l->LoopHeader == h && !Cflow_IsDummyLoop(l) && CflowIsInnerMostLoop(l) && Hopt_IsDoFormLoop(l)
                       ? l
                       : nullptr;
        };
        Loop* loop = current();
        if (!loop)
            continue;
        if (opt_par_if_conversion) {
            changed |= Par_ConvertIfChain(loop);
            if ((loop = current()))
                Hopt_IfMaskLoop(loop);
        }
        if (opt_par_loop_uncollasping && (loop = current()))
            changed |= Par_UncollapseLoop(loop);
        if (opt_par_change_to_implied_do && (loop = current()))
            changed |= Par_ChangeToImpliedDo(loop);
    }
    if (changed) {
        CflowUpdateScope(25);
        Reanalyze_Registered_Objects();
    }
}
