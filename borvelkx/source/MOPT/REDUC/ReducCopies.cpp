/*
 * Followers of induction variables: the copies x = v that the middle CSE
 * leaves in a loop (x = i; a[x] = b[x] + 1; i = i + 1).
 *
 * x is a follower of v when the copy is x's only definition in the loop and
 * x is a plain local the loop reaches no other way.  A use of x whose only
 * reaching definition is the copy reads v's value at the copy: where v is
 * not defined between the copy and the use, x equals v there, and the use is
 * reduced with v's own uses (its element address shares v's pointer, which
 * equals &a[v] at every point of the loop).  Where v's single update lies
 * between them in one block, x equals v less the update's step, and an
 * element address takes that step (times its multiplier) off its
 * displacement.  A copy of the copy (y = x, reading x where only x's copy
 * reaches) makes y a follower of x in turn: y holds v's value at x's copy,
 * and its uses are reduced the same way, the advances of v over the two
 * spans (x's copy to y's, y's copy to the use) added.  Any other use of x
 * stays as it is; the copy stays too (it is a use of v that is not
 * reduced), so v keeps its updates.
 */
#include "MOPT/REDUC/reduc_copies.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/REDUC/reduc_aux.h"
#include "MOPT/REDUC/reduc_build.h"
#include "MOPT/REDUC/reduc_refs.h"
#include "MOPT/REDUC/reduc_uses.h"
#include "MOPT/REDUC/reduction.h"
#include "MOPT/mopt_utility.h"
#include "MOPT/moptcom.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducCopies", line, 1, text, nullptr); }

/* The followers made for the variable being reduced. */
enum { MAX_FOLLOWERS = 16 };
InductionVar* followers[MAX_FOLLOWERS];
int32_t follower_count;

bool in_loop(const BBlock* b) { return b && b->Ext && b->Ext->BelongingLoop == ReducCurrentLoop; }

bool is_var_ref(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n) && RP(n)->Object;
}

/* The destination of the copy x = s whose source is the reference r of s
 * (v itself, or a follower of v), when x can follow s; null otherwise. */
ILNode* follower_destination(ILNode* r, const InductionVar* v, const Object* s)
{
    ILNode* assign = IL_ParentThroughLinks(r);
    if (!assign || IL_Kind(assign) != IL_ASSIGN || IL_Op(assign, 2) != r) return nullptr;
    ILNode* dest = IL_Op(assign, 1);
    if (!is_var_ref(dest) || RP_Type(RP(dest)) != TRUE_REF || RP_Kind(RP(dest)) != REF_DEFINE) return nullptr;
    Object* x = RP(dest)->Object;
    if (x == v->Object_ || x == s || x->AnalysisLevel != FULL_DEPENDENCE || Obj_Is(x, OF_IsInvalid)
        || IsDefinedInLoopHeader(x))
        return nullptr;
    if (opt_mopt_motion_only_for_local_variable_inter_bb && Obj_Is(x, OF_IsGlobalObject)) return nullptr;
    /* the same integer type: x's value is v's bit for bit */
    const int32_t code = Attr_CodeOfType(s->Type);
    if (Attr_CodeOfType(x->Type) != code || NodeAttrCode(dest) != code || NodeAttrCode(r) != code
        || (x->Type.TypeCode & TYPECODE_IS_POINTER))
        return nullptr;
    if (!Hopt_IsAliasFreeInLoop(x, ReducCurrentLoop)) return nullptr;
    for (const RefBlock* rb = x->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (RB_Is(rb, RBF_RefPointIsOmitted) || RB_Kind(rb) == DUMMY_ONLY) return nullptr;
    if (!Is_Unique_Def_Of_Object_In_Loop(dest, ReducCurrentLoop)) return nullptr;
    return dest;
}

/* How far v has advanced at the use u of x since the copy whose destination
 * is dest: 0 when v is not defined in between; v's step when its single
 * update lies between them in one block.  False for any other case. */
bool advance_since_copy(const InductionVar* v, ILNode* dest, ILNode* u, int64_t* advance)
{
    *advance = 0;
    if (!Def_Exists_Between_Nodes(v->Object_, dest, u)) return true;
    const BasePoint* update = v->Updates;
    if (!update || update->Next || !update->C.IsIntConst) return false;
    BBlock* b = IL_GetBBlockOfNode(dest);
    if (update->Block != b || IL_GetBBlockOfNode(u) != b) return false;
    if (!CflowIsStmtBefore(dest, update->Expression) || !CflowIsStmtBefore(update->Expression, u)) return false;
    *advance = (int64_t)update->C.Value;
    return true;
}

/* The statement after the one that holds the node, in its block. */
ILNode* next_statement(ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    ILNode* next = head ? IL_NextElement(head) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

/* The operand of the loop test that reads x, when the test ends the
 * post-test block right after v's update: x = v; v = v +- 1; if (x < n). */
ILNode* converted_test_operand(const InductionVar* v, ILNode* copy, Object* x)
{
    const BasePoint* update = v->Updates;
    BBlock* latch = ReducPostTestBlock();
    if (!latch || !update || update->Next || !update->C.IsIntConst) return nullptr;
    const int64_t step = (int64_t)update->C.Value;
    ILNode* value = IL_Op(update->Expression, 2);
    if ((step != 1 && step != -1) || !value || IL_Kind(value) != IL_ADD) return nullptr;
    if (!Is_Unique_Def_Of_Object_In_Loop(update->Use, ReducCurrentLoop)) return nullptr;
    ILNode* test = next_statement(update->Expression);
    if (next_statement(copy) != update->Expression || !test || test != BBlock_GetEndStmt(latch, 0)
        || IL_Kind(test) != IL_IF)
        return nullptr;
    ILNode* comp = IL_Op(test, 1);
    if (!comp || IL_Kind(comp) != IL_COMP) return nullptr;
    ILNode* operand = nullptr;
    for (int32_t k = 1; k <= 2; ++k) {
        ILNode* o = IL_Op(comp, k);
        if (is_var_ref(o) && RP(o)->Object == x) operand = o;
    }
    /* a magnitude comparison with a limit (neither == nor !=) */
    if (!operand || !ReducIsLoopTestOperand(operand, x)) return nullptr;
    /* x is read nowhere else in the loop */
    for (const RefBlock* rb = x->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_loop(rb->BBlock)) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (RP_Type(RP(r)) != TRUE_REF || (r != IL_Op(copy, 1) && r != operand)) return nullptr;
    }
    return operand;
}

/* The copy x = v before v's update and a loop test on x: x becomes a
 * variable of its own, x = x +- 1 in place of the copy and x = v's initial
 * value -+ 1 at the end of the preheader, so that the loop test can be
 * reduced on x and v is left to its other uses. */
bool convert_copy(InductionVar* v, ILNode* r, ILNode* dest)
{
    if (CflowHasDoLoopInfo(ReducCurrentLoop) || !CflowIsConvertedToPosttest(ReducCurrentLoop)) return false;
    Object* x = RP(dest)->Object;
    ILNode* copy = IL_ParentThroughLinks(r);
    if (!converted_test_operand(v, copy, x)) return false;
    const int64_t step = (int64_t)v->Updates->C.Value;
    const TypePair type = x->Type;
    const int32_t code = Attr_CodeOfType(type);
    ReducTouchCopiedObject(x);
    ReducTouchCopiedObject(v->Object_);

    /* in the loop: x = x + step */
    ReducDiscardTree(IL_DetachNode(r));
    ILNode* loop_use = ReducNewUse(x);
    ILNode* sum = ReducBinary(IL_ADD, type, loop_use, Par_MakeIntConstNode(step, code));
    IL_SetOp(copy, 2, sum);
    IL_SetParent(sum, copy);
    Register_RefPoints_Of_Tree(copy);
    Add_Dependence(dest, loop_use, FLOW_DEPENDENCE);

    /* in the preheader: x = v's initial value - step */
    ILNode* start;
    const bool constant = v->Initial && v->Initial->Kind == BP_COPY && v->Initial->C.IsIntConst;
    if (constant) {
        start = Par_MakeIntConstNode((int64_t)(int32_t)((int64_t)v->Initial->C.Value - step), code);
    } else {
        ILNode* entry = MakeInitialValueUse(v);
        RP_SetType(RP(entry), TRUE_REF);
        start = ReducBinary(IL_ADD, type, entry, Par_MakeIntConstNode(-step, code));
    }
    ILNode* init = ReducNewAssign(x, start);
    AppendToPreheader(init);
    Register_RefPoints_Of_Tree(init);
    Add_Dependence(IL_Op(init, 1), loop_use, FLOW_DEPENDENCE);

    if (!ReducNewConvertedCopy(x, copy, init)) return false;
    if (v->Unreduced > 0) --v->Unreduced;
    return true;
}

int32_t add_follower(InductionVar* v, InductionVar* s, ILNode* r, ILNode* dest, RefBlock* rb, int64_t base);

/* A use of the follower x of v that does not read v's value where it stands:
 * flag 0x2, x may hold its value from before the loop there (the use comes
 * before the copy in the iteration, or some iterations skip the copy);
 * flag 0x4, v has advanced since the copy in a way the use cannot take into
 * its displacement.  Such uses wait on x's own list for a variable N that
 * equals their value of x at every point of the loop. */
void keep_second_value_use(InductionVar* f, BasePoint* bp, uint32_t flag)
{
    const Object* x = f->Object_;
    /* x changes at the copy only: no call or pointer may write it */
    if (Obj_Is(x, OF_HasAlias) || Obj_Is(x, OF_IsGlobalObject)) return;
    bp->Flags |= flag;
    bp->Next = f->Uses;
    f->Uses = bp;
}

void second_value_use(InductionVar* f, ILNode* u, uint32_t flag)
{
    if (BasePoint* bp = ReducClassifyCopiedUse(u, f->Object_)) keep_second_value_use(f, bp, flag);
}

/* The uses of the follower f (copy destination dest) that read v's value;
 * base is how far v had advanced at f's copy since the value f copies was
 * v's. */
int32_t classify_uses_of(InductionVar* v, InductionVar* f, ILNode* dest, int64_t base)
{
    int32_t joined = 0;
    for (RefBlock* rb = f->Object_->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_loop(rb->BBlock)) continue;
        for (ILNode* u = rb->FirstRefPoint; u; u = RP(u)->NextRef) {
            if (u == dest || RP_Type(RP(u)) != TRUE_REF || RP_Kind(RP(u)) != REF_USE || !IL_ParentThroughLinks(u))
                continue;
            /* a direct copy of v whose use reads another value of x, or v's
             * value at the copy after an advance the displacement cannot take,
             * is reduced through a variable of its own (second_value_use) */
            const bool direct = f->Secondary == v;
            ILNode* def = nullptr;
            if (!Get_Flow_Dep_Chain(u, &def) || def != dest) {
                if (direct) second_value_use(f, u, 0x2);
                continue;
            }
            int64_t advance = 0;
            if (!advance_since_copy(v, dest, u, &advance)) {
                if (direct) second_value_use(f, u, 0x4);
                continue;
            }
            /* only one of the two spans can hold v's single update */
            if (advance != 0 && base != 0) continue;
            advance += base;
            /* a copy of the copy (y = x): y follows f, and its uses read v's
             * value at f's copy as well */
            if (ILNode* copy_dest = follower_destination(u, v, f->Object_)) {
                joined += add_follower(v, f, u, copy_dest, rb, advance);
                continue;
            }
            BasePoint* bp = ReducClassifyCopiedUse(u, f->Object_);
            if (!bp) continue;
            if (advance != 0) {
                /* only an element address can take the difference */
                if (bp->Kind != BP_ARRAY || !bp->A.IsIntConst || !bp->B.IsIntConst) {
                    if (direct) keep_second_value_use(f, bp, 0x4);
                    continue;
                }
                bp->A.Value = (intptr_t)(int64_t)(int32_t)((int64_t)bp->A.Value - advance * (int64_t)bp->B.Value);
            }
            bp->Next = v->Uses;
            v->Uses = bp;
            ++joined;
        }
    }
    return joined;
}

/* The copy whose source is the reference r of s (v or a follower of v) and
 * whose destination is dest makes its destination a follower of s; its uses
 * are classified in turn. */
int32_t add_follower(InductionVar* v, InductionVar* s, ILNode* r, ILNode* dest, RefBlock* rb, int64_t base)
{
    if (follower_count == MAX_FOLLOWERS) return 0;
    InductionVar* f = ReducNewFollower(RP(dest)->Object, s);
    BasePoint* copy = ReducNewBasePoint(BP_COPY);
    copy->Use = dest;
    copy->Expression = IL_ParentThroughLinks(r);
    copy->Block = rb->BBlock;
    f->Origin = copy;
    followers[follower_count++] = f;
    return classify_uses_of(v, f, dest, base);
}

/* The variable at the end of f's chain of copies. */
const InductionVar* follower_root(const InductionVar* f)
{
    while (f && (f->Flags & IV_FOLLOWS)) f = f->Secondary;
    return f;
}

} // namespace

int32_t ClassifyFollowerUses(InductionVar* v)
{
    follower_count = 0;
    if (!v || v->GivenUp || (v->Flags & IV_FOLLOWS)) return 0;
    int32_t joined = 0;
    for (RefBlock* rb = v->Object_->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_loop(rb->BBlock) || RB_Is(rb, RBF_RefPointIsOmitted)) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (RP_Type(RP(r)) != TRUE_REF || RP_Kind(RP(r)) != REF_USE) continue;
            ILNode* dest = follower_destination(r, v, v->Object_);
            if (!dest) continue;
            if (convert_copy(v, r, dest)) continue;
            joined += add_follower(v, v, r, dest, rb, 0);
        }
    }
    return joined;
}

namespace {

/* Whether the reference r stands in a statement that assigns o. */
bool in_assignment_of(ILNode* r, const Object* o)
{
    ILNode* head = IL_GetStmtHead(r);
    ILNode* stmt = head ? IL_Op(head, 1) : nullptr;
    return stmt && IL_Kind(stmt) == IL_ASSIGN && ReducIsRefOf(IL_Op(stmt, 1), o);
}

/* The most uses a group reduced through a pair may have. */
enum { MAX_USES = 64 };

int32_t member_count(const BasePoint* head)
{
    int32_t count = 0;
    for (const BasePoint* m = head; m; m = m->Members) ++count;
    return count;
}

/* The uses of s in the loop outside s's own updates read n instead. */
void redirect_uses(Object* s, Object* n)
{
    ILNode* uses[MAX_USES];
    int32_t count = 0;
    for (RefBlock* rb = s->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!in_loop(rb->BBlock)) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (RP_Kind(RP(r)) != REF_USE || in_assignment_of(r, s)) continue;
            if (count == MAX_USES) fail(__LINE__, "新変数の参照が多すぎる");
            uses[count++] = r;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        ILNode* u = ReducNewUse(n);
        IL_SwapNodes(uses[i], u);
        ReducDiscardTree(uses[i]);
        Register_RefPoints_Of_Tree(u);
    }
}

/* The shifts the code generator takes for a left shift by count: SHLL16,
 * SHLL8, SHLL2 and SHLL each move a fixed distance. */
int32_t shift_cost(int32_t count)
{
    static const int32_t distances[] = { 16, 8, 2, 1 };
    int32_t n = 0;
    for (const int32_t d : distances)
        for (; count >= d; count -= d) ++n;
    return n;
}

/* The instructions that x * k takes without a pair: a copy of x (the copy
 * stays live), the shifts of each bit of k, an addition per further bit, a
 * negation for a negative k; a product of an invariant is MUL.L and STS. */
int32_t product_cost(const ReducTerm& k)
{
    if (!k.IsIntConst) return 2;
    const int64_t value = (int64_t)k.Value;
    uint64_t bits = (uint64_t)(value < 0 ? -value : value);
    int32_t cost = value < 0 ? 2 : 1;
    for (int32_t pos = 0, set = 0; bits; ++pos, bits >>= 1)
        if (bits & 1) cost += shift_cost(pos) + (set++ ? 1 : 0);
    return cost;
}

/* The instructions a use spends each time on its value of x, which a pair
 * saves: an element address scales x (after adding its displacement to it)
 * where the pair's N is the address itself; a product is the product. */
int32_t use_cost(const BasePoint* m)
{
    if (m->Kind == BP_LINEAR) return product_cost(m->B);
    if (m->Kind != BP_ARRAY) return 0;
    const bool displaced = !m->A.IsIntConst || m->A.Value != 0;
    return product_cost(m->B) + (displaced ? 1 : 0);
}

/* A pair runs N = S at the copy and S's advance at each update of v every
 * iteration, and adds their start values and a register to the code: it is
 * made only where the group's uses save at least two instructions an
 * iteration beyond that (a use whose address is one shift of x saves
 * nothing). */
enum { MIN_PAIR_SAVING = 2 };

bool pair_saves(const InductionVar* v, const BasePoint* head)
{
    int32_t cost = 1;
    for (const BasePoint* u = v->Updates; u; u = u->Next) ++cost;
    int32_t saved = 0;
    for (const BasePoint* m = head; m; m = m->Members) saved += use_cost(m);
    return saved - cost >= MIN_PAIR_SAVING;
}

} // namespace

int32_t ReduceSecondValueUses(InductionVar* v)
{
    int32_t made = 0;
    for (int32_t i = 0; i < follower_count; ++i) {
        InductionVar* f = followers[i];
        if (f->Secondary != v || !f->Uses) continue;
        if (f->GivenUp || !f->Origin) {
            f->Uses = nullptr;
            continue;
        }
        for (BasePoint* head = ReducGroupUses(f); head; head = head->Next) {
            /* S, the group's value from v, and N, its value from x */
            if (ReductionCounted + 2 > opt_mopt_max_count_of_gr_for_reduc) break;
            if (member_count(head) > MAX_USES || !pair_saves(v, head)) continue;
            uint32_t flags = 0;
            for (const BasePoint* m = head; m; m = m->Members) flags |= m->Flags & 0x6;
            /* where x may still hold its value from before the loop, N starts
             * as the group's value of that x */
            ILNode* start = (flags & 0x2) ? ReducStartValueOf(f->Object_, head) : nullptr;
            Object* s = ReducReduceGroupOf(v, head);
            Object* n = Create_Temp_Object(s->Type, 1);
            n->AnalysisLevel = FULL_DEPENDENCE;
            ReducTouchCopiedObject(n);
            ++ReductionCounted;
            redirect_uses(s, n);
            /* N takes S's value where x takes v's */
            ILNode* copy = ReducNewAssign(n, ReducNewUse(s));
            BBlock_InsertStmt(f->Origin->Expression, copy, f->Origin->Block, 0);
            Register_RefPoints_Of_Tree(copy);
            if (start) AppendToPreheader(ReducNewAssign(n, start));
            ++made;
        }
        f->Uses = nullptr;
    }
    return made;
}

/* A copy is dead when its destination reaches no use: the reduced uses took
 * their dependences with them, and a local without aliases is read nowhere
 * else. */
static bool is_dead_copy(const InductionVar* f)
{
    const ILNode* dest = f->Origin->Use;
    const Object* x = f->Object_;
    if (Obj_Is(x, OF_HasAlias) || Obj_Is(x, OF_IsGlobalObject)) return false;
    const RefPoint* r = RP(dest);
    if (RP_Is(r, RF_HasDependenceToOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted)) return false;
    for (const Dependence* d = r->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE) return false;
    for (const EdgeListNode* e = ReducCurrentLoop->ExitEdgeList; e; e = e->next)
        if (Is_Object_Live_At_BBlock_Entry(e->first, f->Object_)) return false;
    return true;
}

int32_t DeleteDeadFollowerCopies(InductionVar* v)
{
    int32_t deleted = 0;
    /* a copy of a copy first: once it goes, the copy it reads may be dead */
    for (int32_t i = follower_count - 1; i >= 0; --i) {
        InductionVar* f = followers[i];
        if (follower_root(f) != v || !f->Origin || !is_dead_copy(f)) continue;
        ILNode* copy = f->Origin->Expression;
        Delete_Dependences_Of_Tree(copy);
        BBlock_DeleteStmt(copy, 1);
        f->Origin = nullptr;
        f->GivenUp = 1;
        --f->Secondary->Followers;
        /* the copy x = v was one of v's unreduced uses */
        if (f->Secondary == v && v->Unreduced > 0) --v->Unreduced;
        ++deleted;
    }
    follower_count = 0;
    return deleted;
}
