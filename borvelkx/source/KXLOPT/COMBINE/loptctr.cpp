/*
 * Counted repeat loops (the md,ppc targets).  An innermost loop that counts a
 * variable down by one to zero, without calls and with the counter read
 * nowhere else, becomes a hardware repeat loop: the decrement, the test and
 * the closing branch become one decrement-and-branch of the repeat counter
 * (SR part 2), the counter's initial constant sets the counter (LDRC), and a
 * DSP_REPEAT statement names the loop's start and end labels.
 *
 * Every check runs before the first change, so a loop is converted whole or
 * not at all.
 */
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/COMMON/loptcom_loop.h"
#include "KXLOPT/COMBINE/loptctr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/COMBINE/loptctr", line, 1, text, nullptr); }

constexpr int32_t REG_SR = 18, PART_REPEAT_COUNTER = 2, REG_RS = 94, REG_RE = 95;
constexpr int32_t COMBINE_DECREMENT = 8, DSP_LDRC = 19, COUNT_NONZERO = 1, COMP_TST = 8;

/* The counter Object of this run, made on first use. */
Object* counter_object;
/* The initial definition reaches only the loop's decrement (asked before the
 * rewrite takes that use away). */
bool init_read_only_by_loop;

ILNode* link(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
    return parent;
}

ILNode* assign(ILNode* d, ILNode* s) { return link(link(IL_NewNode(IL_LIL_ASSIGN), 1, d), 2, s); }

int32_t counter_attr() { return opt_lilgen_64bit || opt_lilgen_64bit_inst ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

/* The LDRC of (def, re) := LDRC(count, RE), its operands still to be
 * linked; *pair is the (def, re) destination. */
ILNode* new_ldrc(ILNode* def, ILNode* re, ILNode** pair)
{
    *pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(*pair, def);
    IL_ListAppend(*pair, re);
    ILNode* ldrc = IL_NewNode(IL_LIL_DSP);
    lilSetNodeAttr(ldrc, counter_attr());
    Lil_SetField(ldrc, LF_LilDspCode, DSP_LDRC);
    return ldrc;
}

/* Binds a reference leaf to a register and part. */
void bind(ILNode* leaf, int32_t reg, int32_t part)
{
    RefPoint* r = RP(leaf);
    uint32_t w = (uint32_t)r->SymbolWord;
    w = (w & ~0x3FFu) | (uint32_t)reg;
    if (IL_Kind(leaf) == IL_LIL_OPT_TEMP)
        w = (w & ~(0xFu << 13)) | ((uint32_t)part << 13);
    else
        w = (w & ~(0xFu << 10)) | ((uint32_t)part << 10);
    r->SymbolWord = w;
}

ILNode* counter_ref(int32_t kind)
{
    if (!counter_object)
        counter_object = makeTempObject(counter_attr());
    ILNode* n = Make_Ref_Node_Of_Object(counter_object, kind);
    lilSetNodeAttr(n, counter_attr());
    bind(n, REG_SR, PART_REPEAT_COUNTER);
    return n;
}

ILNode* register_temp(int32_t reg, int32_t kind)
{
    ILNode* n = Make_Ref_Node_Of_Object(makeTempObject(counter_attr()), kind);
    lilSetNodeAttr(n, counter_attr());
    bind(n, reg, DFLOW_WHOLE_REGISTER);
    return n;
}

bool walk_finds_call(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_MACHINE_CALL || IL_Kind(n) == IL_CALL)
        return true;
    return IL_AnyChild(n, walk_finds_call);
}

/* The constant of x = x + k (or x - k), its other operand in *other. */
bool add_constant(const ILNode* op, const ILNode* d, int32_t* k, ILNode** other)
{
    if (IL_Kind(op) == IL_INT_ADD) {
        for (int i : {1, 2}) {
            ILNode* c = IL_Op(op, i);
            ILNode* x = IL_Op(op, 3 - i);
            if (c && x && isIntConstOrImmediate(c, k) && isRefPoint(x) && isRefPoint(d) && isSameVariable(x, d)) {
                *other = x;
                return true;
            }
        }
        return false;
    }
    ILNode* x = IL_Op(op, 1);
    ILNode* c = IL_Op(op, 2);
    if (!x || !c || !isIntConstOrImmediate(c, k) || !isRefPoint(x) || !isRefPoint(d) || !isSameVariable(x, d))
        return false;
    *k = -*k;
    *other = x;
    return true;
}

/* Every use the definition reaches is the one given (a loop's counter use is
 * also reached by the loop's own decrement, so it has no single reaching
 * definition to ask for). */
bool reaches_only(const ILNode* def, const ILNode* use)
{
    if (RP_Is(RP(def), RF_HasDependenceToOutside))
        return false;
    bool seen = false;
    for (const Dependence* dep = RP(def)->DependenceList; dep; dep = dep->Next) {
        if (Dep_Kind(dep) != FLOW_DEPENDENCE)
            continue;
        if (dep->OppositeSide != use)
            return false;
        seen = true;
    }
    return seen;
}

/* The one definition that reaches the use, when every dependence of the use
 * is certain and a single definition reaches it. */
ILNode* single_reaching_definition(const ILNode* use)
{
    if (!isRefPoint(use) || RP_Kind(RP(use)) != REF_USE)
        return nullptr;
    ILNode* found = nullptr;
    for (const Dependence* dep = RP(use)->DependenceList; dep; dep = dep->Next) {
        if (!(dep->DependFlagWord & DF_IsCertain))
            return nullptr;
        if (Dep_Kind(dep) == FLOW_DEPENDENCE)
            continue;
        if (Dep_Kind(dep) != REVERSE_FLOW_DEPENDENCE || found)
            return nullptr;
        found = dep->OppositeSide;
    }
    return found;
}

/* The integer value a definition gives its variable when it is known here: a
 * constant, or a constant added to the variable's one reaching value (the
 * first test of a loop of the form while (n--) leaves n = 10 - 1 before the
 * loop).  A few steps at most. */
bool known_value(const ILNode* def, int32_t steps, int64_t* value)
{
    if (steps <= 0 || !isRefPoint(def) || RP_Kind(RP(def)) != REF_DEFINE)
        return false;
    ILNode* p = IL_ParentThroughLinks(def);
    if (!p || IL_Kind(p) != IL_LIL_ASSIGN || IL_Op(p, 1) != def || !IL_Op(p, 2))
        return false;
    const ILNode* src = IL_Op(p, 2);
    if (IL_Kind(src) == IL_LOAD_CONSTANT) {
        const ILNode* k = IL_Op(src, 1);
        int32_t w = 0;
        if (k && IL_Kind(k) == IL_IMMEDIATE) {
            *value = Lil_ImmediateValue(k);
            return true;
        }
        if (!k || IL_Kind(k) != IL_LIL_CONST || lilGetConstDictField(k) || !isIntConstOrImmediate(k, &w))
            return false;
        *value = w;
        return true;
    }
    int32_t k = 0;
    ILNode* other = nullptr;
    if ((IL_Kind(src) != IL_INT_ADD && IL_Kind(src) != IL_INT_SUB) || !add_constant(src, def, &k, &other))
        return false;
    int64_t before = 0;
    if (!known_value(single_reaching_definition(other), steps - 1, &before))
        return false;
    *value = before + k;
    return true;
}

/* The statement of the block after (forward) or before the statement that
 * first assigns the variable of leaf; null when none does. */
ILNode* nearest_assignment(ILNode* stmt, const ILNode* leaf, bool forward)
{
    ILNode* h = IL_GetStmtHead(stmt);
    for (h = h ? (forward ? IL_NextElement(h) : IL_PrevElement(h)) : nullptr; h;
         h = forward ? IL_NextElement(h) : IL_PrevElement(h)) {
        ILNode* s = IL_Op(h, 1);
        if (s && IL_Kind(s) == IL_LIL_ASSIGN && isRefPoint(IL_Op(s, 1)) && isSameVariable(IL_Op(s, 1), leaf))
            return s;
    }
    return nullptr;
}

/* The DSP_REPEAT statement of a converted loop whose closing statement holds
 * the counter use c, put before the statement that sets the counter. */
void insert_repeat(Loop* loop, ILNode* c, ILNode* re, ILNode* counter_set)
{
    ILNode* repeat = IL_NewNode(IL_DSP_REPEAT);
    BBlock* end = IL_GetBBlockOfNode(c);
    IL_SetWordPtr(repeat, LIL_WORD_DSP_REPEAT_START_BLOCK, loop->LoopHeader);
    IL_SetWordPtr(repeat, LIL_WORD_DSP_REPEAT_END_BLOCK, end);
    Lil_SetField(repeat, LF_DspRepeatStartLabelNo, newLabelForBlock(loop->LoopHeader, 1));
    Lil_SetField(repeat, LF_DspRepeatEndLabelNo, newLabelForBlock(end, 0));
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, register_temp(REG_RS, REF_DEFINE));
    IL_ListAppend(pair, IL_CopyTree(re));
    ILNode* stmt = assign(pair, repeat);
    ILNode* at = stmtOfNode(counter_set);
    BBlock_InsertStmt(at, stmt, IL_GetBBlockOfNode(at), 1);
    Register_RefPoints_Of_Tree(stmt);
}

/* A latch that tests a copy t = n of the counter n (what LIL generation makes
 * of while (n--) and of a test after the decrement through a temporary):
 * t = n; n = n - 1; TST t counts one more pass than the value n has at the
 * loop's entry, n = n - 1; t = n; TST t as many.  The counter is known only
 * when n's entry value is a known constant; the copy, the decrement and the
 * compare go, and the counter is set from the count by a statement of its own
 * after n's entry definition.  d is t's definition, v its test. */
int32_t make_ctr_through_copy(Loop* loop, ILNode* cond, ILNode* comp, ILNode* v, ILNode* d)
{
    ILNode* copy_stmt = stmtOfNode(d);
    ILNode* w = IL_Op(IL_Op(copy_stmt, 2), 1);
    if (!w || !isRefPoint(w) || RP_Kind(RP(w)) != REF_USE || RP_Is(RP(w), RF_HasDependenceFromOutside) ||
        !hasNoRefFromHeadToThis(loop, d, v) || !isDeadAtEndOfLoop(loop, w))
        return 0;
    /* the decrement: the last assignment of n before the copy in the block
     * (the copy reads the new value), else the first one after it */
    ILNode* ds = nearest_assignment(copy_stmt, w, false);
    const bool after_copy = ds == nullptr;
    if (after_copy)
        ds = nearest_assignment(copy_stmt, w, true);
    if (!ds || isCombineStmt(ds) || IL_GetBBlockOfNode(ds) != IL_GetBBlockOfNode(cond))
        return 0;
    ILNode* dw = IL_Op(ds, 1);
    ILNode* op = IL_Op(ds, 2);
    int32_t step = 0;
    ILNode* u = nullptr;
    if (RP_Kind(RP(dw)) != REF_DEFINE || RP_Is(RP(dw), RF_HasDependenceToOutside) || !op ||
        (IL_Kind(op) != IL_INT_ADD && IL_Kind(op) != IL_INT_SUB) || !add_constant(op, dw, &step, &u) || step != -1 ||
        RP_Kind(RP(u)) != REF_USE || RP_Is(RP(u), RF_HasDependenceFromOutside))
        return 0;
    /* before the copy the decrement must be the definition the copy reads */
    if (!after_copy && getUniqDefineRefPointInBB(w) != dw)
        return 0;
    if (!hasNoRefFromHeadToThis(loop, dw, w))
        return 0;
    ILNode* init = getLoopCounterInitial(loop, u);
    int64_t entry = 0;
    if (!init || RP_Kind(RP(init)) != REF_DEFINE || RP_Is(RP(init), RF_HasDependenceToOutside) ||
        !known_value(init, 4, &entry))
        return 0;
    const int64_t count = after_copy ? entry + 1 : entry;
    if (count < 1 || count > 4095)
        return 0;
    ILNode* c = insertCTRstmt(dw, comp, cond);
    registerTreeToReanalyze(copy_stmt);
    BBlock_DeleteStmt(copy_stmt, 1);
    ILNode* re = register_temp(REG_RE, REF_DEFINE);
    ILNode* def = counter_ref(REF_DEFINE);
    ILNode* pair = nullptr;
    ILNode* ldrc = new_ldrc(def, re, &pair);
    link(link(ldrc, 1, makeIntImmediate((int32_t)count)), 2, IL_CopyTree(re));
    ILNode* set = assign(pair, ldrc);
    ILNode* init_stmt = stmtOfNode(init);
    BBlock_InsertStmt(init_stmt, set, IL_GetBBlockOfNode(init_stmt), 0);
    Register_RefPoints_Of_Tree(set);
    Add_Dependence(def, c, FLOW_DEPENDENCE);
    insert_repeat(loop, c, re, def);
    return 1;
}

} // namespace

Object* makeTempObject(int32_t attr)
{
    ILNode* model = IL_NewNode(IL_INT_ADD);
    lilSetNodeAttr(model, attr);
    TypePair t = IL_GetNodeType(model);
    if (attr == ATTR_POINTER)
        t.TypeCode |= TYPECODE_IS_POINTER;
    if (attr == ATTR_STRUCTURE)
        t.TypeCode |= TYPECODE_IS_STRUCTURE;
    IL_FreeNode(model);
    return Create_Temp_Object(t);
}

int32_t loopContainCall(const Loop* loop)
{
    if (!loop)
        fail(__LINE__, LOPT_EXCUSE "loopContainCall: loop table is null.");
    if (CflowIsDummyLoop(loop) || !CflowIsInnerMostLoop(loop))
        fail(__LINE__, LOPT_EXCUSE "loopContainCall: this is not innermost loop.");
    /* every call counts, inline assembly too: the cautious answer */
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next)
        for (const ILNode* h = n->block && n->block->Stmt ? IL_ListFirst(n->block->Stmt) : nullptr; h;
             h = IL_NextElement(h))
            if (walk_finds_call(IL_Op(h, 1)))
                return 1;
    return 0;
}

int32_t countLoopStmts(const Loop* loop)
{
    int32_t n = 0;
    for (const BBlockListNode* c = loop->BBlockList; c; c = c->next)
        if (c->block)
            n += numOfStmtInBB(c->block);
    return n;
}

int32_t isDeadAtEndOfLoop(const Loop* loop, const ILNode* leaf)
{
    if (!loop || !leaf)
        fail(__LINE__, LOPT_EXCUSE "isDeadAtEndOfLoop: loop or ref_point is null.");
    Object* o = RP(leaf) ? RP(leaf)->Object : nullptr;
    if (!o)
        fail(__LINE__, LOPT_EXCUSE "isDeadAtEndOfLoop: object is null.");
    for (const BBlockListNode* n = loop->LoopExitList; n; n = n->next)
        if (n->block && Is_Object_Live_At_BBlock_Entry(n->block, o))
            return 0;
    return 1;
}

int32_t hasNoRefFromHeadToThis(const Loop* loop, const ILNode* d, const ILNode* v)
{
    if (!loop || !d)
        fail(__LINE__, LOPT_EXCUSE "hasNoRefFromHeadToThis : loop or def_node is null.");
    if (CflowIsDummyLoop(loop) || !CflowIsInnerMostLoop(loop))
        fail(__LINE__, LOPT_EXCUSE "hasNoRefFromHeadToThis: loop is not innermost loop.");
    if (!isRefPoint(d))
        return 0;
    Object* o = RP(d)->Object;
    for (const BBlockListNode* n = loop->BBlockList; n; n = n->next) {
        const RefBlock* rb = n->block ? Get_RefBlock_In_BBlock(n->block, o) : nullptr;
        if (!rb)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            fail(__LINE__, "参照テーブルが省略されている");
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const RefPoint* p = RP(r);
            if ((p->TrueRefPoint && p->TrueRefPoint != r) || RP_Type(p) != TRUE_REF ||
                (RP_Kind(p) != REF_DEFINE && RP_Kind(p) != REF_USE))
                return 0;
            if (!CflowIsSameStmt(r, d) && !(v && CflowIsSameStmt(r, v)))
                return 0;
        }
    }
    return 1;
}

ILNode* getLoopCounterInitial(const Loop* loop, ILNode* use)
{
    if (!loop || !use || !RP(use) || !RP(use)->Object)
        fail(__LINE__, LOPT_EXCUSE "getLoopCounterInitil : loop or object is null.");
    Object* o = RP(use)->Object;
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
    if (o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    ILNode* candidate = nullptr;
    for (const Dependence* dep = RP(use)->DependenceList; dep; dep = dep->Next) {
        if (!(dep->DependFlagWord & DF_IsCertain))
            return nullptr;
        switch (Dep_Kind(dep)) {
        case REVERSE_FLOW_DEPENDENCE:
            if (CflowIsSameStmt(dep->OppositeSide, use))
                break;
            if (candidate)
                return nullptr;
            candidate = dep->OppositeSide;
            break;
        case FLOW_DEPENDENCE: break;
        case ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE: fail(__LINE__, LOPT_EXCUSE "getLoopCounterInitial: invalid depend kind.");
        default: return nullptr;
        }
    }
    return candidate;
}

ILNode* compIsAdjustableToCTR(const Loop* loop, ILNode* comp, const ILNode* cond)
{
    if (!loop || !comp || !cond)
        fail(__LINE__, LOPT_EXCUSE "compIsAdjustableToCTR: arg is null.");
    if (IL_Kind(comp) != IL_INT_COMP || Lil_GetField(comp, LF_IntCompType) != COMP_TST)
        return nullptr;
    ILNode* a = IL_Op(comp, 1);
    ILNode* b = IL_Op(comp, 2);
    if (!a || !b || IL_Kind(a) == IL_LIL_CONST || IL_Kind(a) == IL_IMMEDIATE || IL_Kind(b) == IL_LIL_CONST ||
        IL_Kind(b) == IL_IMMEDIATE || !IL_IsLilRefLeaf(a) || !IL_IsLilRefLeaf(b) || !RP(a) || !RP(b) ||
        !isSameVariable(a, b))
        return nullptr;
    return RP_Is(RP(b), RF_HasDependenceFromOutside) ? nullptr : b;
}

ILNode* getAssignSourceFromDestination(const ILNode* def)
{
    if (!def)
        fail(__LINE__, LOPT_EXCUSE "getAssignSourceFromDestination: def is null.");
    ILNode* p = IL_ParentThroughLinks(def);
    if (!p || IL_Kind(p) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "getAssignSourceFromDestination: parent is not assign.");
    return IL_Op(p, 2);
}

int32_t isSmallPositiveConstInit(const ILNode* def)
{
    ILNode* p = IL_ParentThroughLinks(def);
    if (!p || IL_Kind(p) != IL_LIL_ASSIGN || IL_Op(p, 1) != def)
        return 0;
    const ILNode* src = IL_Op(p, 2);
    if (!src || IL_Kind(src) != IL_LOAD_CONSTANT || !IL_Op(src, 1))
        return 0;
    const ILNode* k = IL_Op(src, 1);
    int64_t v;
    if (IL_Kind(k) == IL_IMMEDIATE) {
        v = Lil_ImmediateValue(k);
    } else {
        int32_t w = 0;
        if (IL_Kind(k) != IL_LIL_CONST || lilGetConstDictField(k) || !isIntConstOrImmediate(k, &w))
            return 0;
        v = w;
    }
    return v >= 1 && v <= 4095 ? 1 : 0;
}

ILNode* insertCTRstmt(ILNode* d, ILNode* comp, ILNode* cond)
{
    if (!d || !comp || !cond)
        fail(__LINE__, LOPT_EXCUSE "insertCTRstmt : arg is null.");
    if (IL_Kind(cond) != IL_CONDITIONAL)
        fail(__LINE__, LOPT_EXCUSE "insertCTRstmt : this is not conditional.");
    BBlock* latch = IL_GetBBlockOfNode(cond);
    registerTreeToReanalyze(stmtOfNode(d));
    registerTreeToReanalyze(stmtOfNode(comp));
    BBlock_DeleteStmt(stmtOfNode(d), 1);
    BBlock_DeleteStmt(stmtOfNode(comp), 1);
    registerTreeToReanalyze(cond);
    IL_FreeTree(IL_DetachNode(IL_Op(cond, 1)));
    ILNode* def = counter_ref(REF_DEFINE);
    ILNode* use_in_add = counter_ref(REF_USE);
    ILNode* add = IL_NewNode(IL_INT_ADD);
    lilSetNodeAttr(add, counter_attr());
    link(link(add, 1, use_in_add), 2, makeIntImmediate(-1));
    ILNode* decrement = assign(def, add);
    ILNode* tested = counter_ref(REF_USE);
    link(cond, 1, tested);
    Lil_SetField(cond, LF_CountCondition, COUNT_NONZERO);
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, COMBINE_DECREMENT);
    BBlock_InsertStmt(cond, combine, latch, 1);
    BBLOCK_NODE_EXTRACT(cond);
    IL_ListAppend(combine, decrement);
    IL_ListAppend(combine, cond);
    Register_RefPoints_Of_Tree(combine);
    Add_Dependence(def, use_in_add, FLOW_DEPENDENCE);
    Add_Dependence(def, tested, FLOW_DEPENDENCE);
    return use_in_add;
}

ILNode* makeInitialCTR(const Loop* loop, ILNode* init, ILNode* c, ILNode* re)
{
    if (!init || !c)
        fail(__LINE__, LOPT_EXCUSE "makeInitialCTR: init or branch is null.");
    ILNode* src = getAssignSourceFromDestination(init);
    ILNode* def = counter_ref(REF_DEFINE);
    ILNode* pair = nullptr;
    ILNode* ldrc = new_ldrc(def, re, &pair);
    int32_t k = 0;
    const ILNode* k_node = src && IL_Kind(src) == IL_LOAD_CONSTANT ? IL_Op(src, 1) : nullptr;
    /* the initialization itself sets the counter only when nothing else reads
     * the initial value: neither after the loop nor before it */
    if (k_node && isIntConstOrImmediate(k_node, &k) && k >= 1 && k <= 255 && isDeadAtEndOfLoop(loop, init) &&
        init_read_only_by_loop) {
        ILNode* stmt = IL_ParentThroughLinks(init);
        registerTreeToReanalyze(stmt);
        link(link(ldrc, 1, IL_CopyTree(k_node)), 2, IL_CopyTree(re));
        ILNode* old_dest = IL_Op(stmt, 1);
        ILNode* old_src = IL_Op(stmt, 2);
        IL_DetachNode(old_dest);
        IL_DetachNode(old_src);
        link(link(stmt, 1, pair), 2, ldrc);
        IL_FreeTree(old_dest);
        IL_FreeTree(old_src);
        Register_RefPoints_Of_Tree(stmt);
        Add_Dependence(def, c, FLOW_DEPENDENCE);
        return def;
    }
    ILNode* value = Make_Ref_Node_Of_Object(RP(init)->Object, REF_USE);
    if (IL_Kind(value) == IL_Kind(init))
        RP(value)->SymbolWord = RP(init)->SymbolWord;
    const TypePair t = IL_GetNodeType(init);
    IL_SetNodeType(value, t.Attribute, t.TypeCode);
    link(link(ldrc, 1, value), 2, IL_CopyTree(re));
    ILNode* stmt = assign(pair, ldrc);
    ILNode* init_stmt = stmtOfNode(init);
    BBlock_InsertStmt(init_stmt, stmt, IL_GetBBlockOfNode(init_stmt), 0);
    Register_RefPoints_Of_Tree(stmt);
    Add_Dependence(init, value, FLOW_DEPENDENCE);
    Add_Dependence(def, c, FLOW_DEPENDENCE);
    return def;
}

int32_t makeCTR(Loop* loop)
{
    if (!loop)
        fail(__LINE__, LOPT_EXCUSE "makeCTR : loop table is null.");
    if (loopContainCall(loop))
        return 0;
    if (opt_lopt_max_stmts_for_repeat_loop >= 0 && countLoopStmts(loop) > opt_lopt_max_stmts_for_repeat_loop)
        return 0;
    BBlock* latch = getBackEdgeBBlock(loop);
    ILNode* cond = latch && latch->Stmt ? BBlock_GetEndStmt(latch, 0) : nullptr;
    if (!cond || IL_Kind(cond) != IL_CONDITIONAL || isCombineStmt(cond))
        return 0;
    ILNode* comp = loptcomGetCompFromConditionalInBB(cond);
    if (!comp || isCombineStmt(comp) || Hopt_CountStmtsInBBlock(IL_GetBBlockOfNode(comp)) < 3)
        return 0;
    ILNode* v = compIsAdjustableToCTR(loop, comp, cond);
    if (!v || !isDeadAtEndOfLoop(loop, v) || RP_Kind(RP(v)) != REF_USE)
        return 0;
    ILNode* d = getUniqDefineRefPointInBB(v);
    if (!d || isCombineStmt(d) || RP_Is(RP(d), RF_HasDependenceToOutside))
        return 0;
    ILNode* ds = stmtOfNode(d);
    ILNode* op = ds && IL_Kind(ds) == IL_LIL_ASSIGN && IL_Op(ds, 1) == d ? IL_Op(ds, 2) : nullptr;
    if (op && IL_Kind(op) == IL_INT_COPY)
        return make_ctr_through_copy(loop, cond, comp, v, d);
    int32_t step = 0;
    ILNode* u = nullptr;
    if (!op || (IL_Kind(op) != IL_INT_ADD && IL_Kind(op) != IL_INT_SUB) || !add_constant(op, d, &step, &u) ||
        step != -1 || RP_Kind(RP(u)) != REF_USE || RP_Is(RP(u), RF_HasDependenceFromOutside))
        return 0;
    if (!hasNoRefFromHeadToThis(loop, d, v))
        return 0;
    ILNode* init = getLoopCounterInitial(loop, u);
    if (!init || RP_Kind(RP(init)) != REF_DEFINE || RP_Is(RP(init), RF_HasDependenceToOutside) ||
        !isSmallPositiveConstInit(init))
        return 0;
    init_read_only_by_loop = reaches_only(init, u);
    ILNode* c = insertCTRstmt(d, comp, cond);
    ILNode* re = register_temp(REG_RE, REF_DEFINE);
    insert_repeat(loop, c, re, makeInitialCTR(loop, init, c, re));
    return 1;
}

/* No KX model takes a repeat loop through to code: the allocator takes the
 * closing decrement-and-branch combination apart (a combination with a
 * branch member is never formed again), the code generator reads the
 * repeat end with the branch first, and the hardware repeat needs its end
 * label on the last body instruction, which only the end-label division
 * (off) gives.  A converted loop would end the compilation with an internal
 * error, so the conversion is not run for KX. */
int32_t repeatLoopsAreGenerated(void) { return 0; }

void CombinationAfterSWPL(void)
{
    counter_object = nullptr;
    selectInnermostLoopInChild(current_scope->RootLoop, makeCTR);
    if (counter_object)
        RegisterObjectToReanalyze(counter_object);
    counter_object = nullptr;
}
