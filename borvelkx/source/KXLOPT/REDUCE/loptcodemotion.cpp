/*
 * Low-level code motion and copy propagation.
 *
 * LoopInvariantRemovalAfterGRA moves assignments whose value does not change
 * in a loop into the loop's preheader, after global register allocation, on
 * the reference points of the allocated registers.  An assignment moves only
 * when its operands are defined nowhere in the loop, it is the only
 * definition of its register there, every reference of that register in the
 * loop comes after it, and its block is passed on every way out of the loop.
 * A load moves by the same test: it stays while the loop defines the
 * variable it reads (a store to it or through a pointer that may reach it, a
 * call's side effects on it), not for any store or call.
 * A self-update that a second run would not change (R0 &= imm, R0 |= imm, a
 * register copied, sign-extended or cut to its low byte or halfword in
 * place) moves too when the value it updates comes from outside the loop.
 *
 * HoistADDIL looks at the ADD_IM_LEFT assignments and changes nothing.
 *
 * LoptCodeMotion runs the middle-level loop-invariant motion on every loop,
 * innermost first; LoptCopyPropagationInScope fills the middle-level copy
 * stack with the scope's copies (into registers, temporaries and named
 * variables of their own) and lets the middle-level engine propagate them.
 */
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/REDUCE/classic.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MOPT/copy_stack.h"
#include "MOPT/moptcom.h"
#include "MOPT/propagation.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_R0 = 1, REG_R3 = 4, REG_R15 = 16, REG_GBR = 56;

/* Calls f on every node of the tree, the root first. */
template <typename F> void walk(const ILNode* n, F&& f)
{
    if (!n)
        return;
    f(n);
    if (!IL_HasWalkableShape(n))
        fail(__LINE__, "オペランドの数が変");
    IL_ForEachChild(n, [&](const ILNode* c) { walk(c, f); });
}

/* The loop's own blocks and those of its inner loops. */
void blocks_of(const Loop* l, std::vector<BBlock*>& out)
{
    for (const BBlockListNode* c = l->BBlockList; c; c = c->next)
        if (c->block)
            out.push_back(c->block);
    for (const Loop* in = l->FirstChildLoop; in; in = in->NextLoop)
        blocks_of(in, out);
}

template <typename F> void each_statement(const std::vector<BBlock*>& blocks, F&& f)
{
    for (BBlock* b : blocks)
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            for (ILNode* h : IL_Stmts(b))
                if (IL_Op(h, 1))
                    f(IL_Op(h, 1));
}

/* A leaf whose value the data flow cannot follow across the loop: a constant
 * tied to the stack or GBR frame, a revise or stack immediate, and (under
 * their options) a reference of the stack pointer or of GBR. */
bool barrier_leaf(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_LIL_CONST:
        return !IL_WordPtr<void>(n, IL_WORD_SYMBOL) || Lil_GetField(n, LF_LilConstIsOffsetFromSP) ||
               Lil_GetField(n, LF_LilConstIsOffsetFromGBR) || Lil_GetField(n, LF_LilConstIsGBRNoNameSymbol);
    case IL_OPT_REG: {
        const int32_t r = setRequiredRegNo(const_cast<ILNode*>(n), 0, 0);
        return (opt_lopt_loop_invariant_removal_after_gra_if_no_sp_ref && r == REG_R15) ||
               (opt_lopt_loop_invariant_removal_after_gra_if_no_gbr_ref && r == REG_GBR);
    }
    case IL_IMMEDIATE:
        return Lil_GetField(n, LF_KindOfImmediate) != 0 || Lil_GetField(n, LF_NeedRevise) != 0 ||
               Lil_GetField(n, LF_ImmediateIsOffsetFromSP) != 0;
    default:
        return false;
    }
}

bool skipped(const Loop* l)
{
    if (CflowIsDummyLoop(l) || !l->LoopPreheader || !l->ExitEdgeList)
        return true;
    for (const Loop* in = l->FirstChildLoop; in; in = in->NextLoop)
        if (skipped(in))
            return true;
    std::vector<BBlock*> blocks;
    blocks_of(l, blocks);
    bool barrier = false;
    each_statement(blocks, [&](const ILNode* s) {
        if (!barrier)
            walk(s, [&](const ILNode* n) { barrier = barrier || barrier_leaf(n); });
    });
    return barrier;
}

struct LoopFacts {
    bool memory = false;       /* an access to memory */
    bool branch_table = false; /* a BRANCH_TABLE */
    std::vector<BBlock*> blocks;
    bool hidden_registers = false;
};

/* A leaf or operation the motion must not carry out of the loop. */
bool unmovable_node(const ILNode* n, const LoopFacts& f)
{
    switch (IL_Kind(n)) {
    case IL_OPT_REG: {
        const int32_t r = setRequiredRegNo(const_cast<ILNode*>(n), 0, 0);
        if (r == REG_R3 || r == REG_R15 || r < 1 || r > 16)
            return true;
        if (f.memory && isR0Leaf(n))
            return true;
        if (f.branch_table && isR0orR1Leaf(n))
            return true;
        return !isRefPoint(n) || LoptHasHiddenReferences(n);
    }
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
        /* a variable in memory moves with its statement when the data flow
         * follows it: its definitions in the loop (a store, a call's side
         * effects through the aliases) keep a load of it in place */
        return !isRefPoint(n);
    case IL_REG:
    case IL_MACHINE_CALL:
    case IL_MACHINE_CODE:
    case IL_SYS_CODE:
    case IL_CALL:
    case IL_COMBINE:
    case IL_BRANCH_TABLE:
    case IL_STORE:
    case IL_POSTSTORE:
        return true;
    case IL_FLOAT_DIV:
    case IL_INT_DIV:
        return opt_lopt_loop_invariant_removal_after_gra_avoid_div != 0;
    default:
        break;
    }
    const int32_t attr = lilGetNodeAttr(n);
    return attr >= ATTR_FLOAT_4 && attr <= ATTR_COMPLEX_32;
}

/* The statement's block is passed on every way out of the loop. */
bool dominates_exits(const BBlock* b, const Loop* l)
{
    for (const EdgeListNode* e = l->ExitEdgeList; e; e = e->next)
        if (!e->first || !CflowIsDominator(b, e->first))
            return false;
    return true;
}

bool unmovable(ILNode* stmt, const Loop* l, const LoopFacts& f)
{
    if (!dominates_exits(IL_GetBBlockOfNode(stmt), l) || LoptTouchesImpliedT(stmt))
        return true;
    bool bad = false;
    walk(stmt, [&](const ILNode* n) { bad = bad || unmovable_node(n, f); });
    return bad;
}

/* Some reference leaf of the source is not a plain reference, or its Object
 * is defined in the loop. */
bool uses_loop_defined(const ILNode* src, Loop* l)
{
    bool defined = false;
    walk(src, [&](const ILNode* n) {
        if (defined || !IL_IsLilRefLeaf(n))
            return;
        ILNode* leaf = const_cast<ILNode*>(n);
        defined = !isRefPointOfKind3(leaf) || Is_Object_Defined_In_Loop(RP(leaf)->Object, l);
    });
    return defined;
}

/* The reference (its true reference) lies in a statement before stmt; a
 * reference in stmt itself (the operand of a self-update) does not. */
bool is_before(const ILNode* ref, const ILNode* stmt)
{
    const ILNode* r = RP(ref)->TrueRefPoint ? RP(ref)->TrueRefPoint : ref;
    return IL_GetStmtHead(r) != IL_GetStmtHead(stmt) && CflowIsStmtBefore(r, stmt);
}

/* Every reference of the destination's Object in the loop comes after the
 * statement. */
bool dominates_references(ILNode* dst, ILNode* stmt, const LoopFacts& f)
{
    const BBlock* own = IL_GetBBlockOfNode(stmt);
    Object* o = RP(dst)->Object;
    for (BBlock* b : f.blocks) {
        const RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
        if (!rb)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            fail(__LINE__, "参照テーブルが省略されている");
        if (b != own) {
            if (rb->FirstRefPoint && !CflowIsDominator(own, b))
                return false;
            continue;
        }
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (r != dst && is_before(r, stmt))
                return false;
    }
    return true;
}

bool in_blocks(const BBlock* b, const std::vector<BBlock*>& blocks)
{
    for (const BBlock* x : blocks)
        if (x == b)
            return true;
    return false;
}

/* The operand of a self-update takes the value it has on entering the loop:
 * every definition that reaches it certainly does and lies outside the loop,
 * or is the statement itself. */
bool input_from_outside(ILNode* a, const ILNode* stmt, const LoopFacts& f)
{
    Object* o = RP(a)->Object;
    if (o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    if (o->AnalysisLevel != FULL_DEPENDENCE)
        fail(__LINE__, "フロー依存チェインが張られていない変数");
    if (Obj_Is(o, OF_IsInvalid) || (o->LocationFlags & OLF_IsOnReanalyzeChain))
        fail(__LINE__, "データフロー情報の再解析が必要");
    if (RP_Is(RP(a), RF_HasDependenceFromOutside) || RP_Is(RP(a), RF_PartOfDependenceIsOmitted))
        return false;
    for (const Dependence* d = RP(a)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE)
            continue;
        if (!(d->DependFlagWord & DF_IsCertain) || !d->OppositeSide)
            return false;
        if (IL_GetStmtHead(d->OppositeSide) == IL_GetStmtHead(stmt))
            continue;
        if (in_blocks(IL_GetBBlockOfNode(d->OppositeSide), f.blocks))
            return false;
    }
    return true;
}

bool same_register_object(const ILNode* d, const ILNode* a)
{
    return a && IL_Kind(a) == IL_OPT_REG && isRefPoint(const_cast<ILNode*>(a)) && RP(a)->Object == RP(d)->Object;
}

/* d := d & imm or d | imm in R0, or d := d copied, sign-extended or with its
 * low byte or halfword extracted: once done in the loop, doing it again
 * changes nothing, so it may be done once before the loop when the operand's
 * value comes from outside it.  Another extraction is no such statement. */
bool movable_self_update(ILNode* s, const LoopFacts& f)
{
    ILNode* d = IL_Op(s, 1);
    ILNode* src = IL_Op(s, 2);
    ILNode* a = IL_Op(src, 1);
    switch (IL_Kind(src)) {
    case IL_AND:
    case IL_OR: {
        const ILNode* b = IL_Op(src, 2);
        if (setRequiredRegNo(d, 0, 0) != REG_R0 || !b || IL_Kind(b) != IL_IMMEDIATE || barrier_leaf(b))
            return false;
        break;
    }
    case IL_BITFIELD_GET: {
        const int32_t pos = Lil_GetField(src, LF_BitfieldGetBitPosition);
        const int32_t len = Lil_GetField(src, LF_BitfieldGetBitLength);
        if (!((pos == 24 && len == 8) || (pos == 16 && len == 16)))
            return false;
        break;
    }
    case IL_INT_COPY:
    case IL_SIGN_EXTEND:
        break;
    default:
        return false;
    }
    return same_register_object(d, a) && isRefPointOfKind3(a) && input_from_outside(a, s, f);
}

void message(void)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("ループ不変式が移動された", "KXC", "9.01", "03.21", "01", "lopt", 1);
}

/* Moves the statement to the block's end.  Its register leaves are made
 * again, so that their references join the new block's tables. */
void move_to(ILNode* s, BBlock* to)
{
    std::vector<ILNode*> leaves;
    walk(s, [&](const ILNode* n) {
        if (IL_Kind(n) == IL_OPT_REG)
            leaves.push_back(const_cast<ILNode*>(n));
    });
    BBlock* from = IL_GetBBlockOfNode(s);
    for (ILNode* old : leaves) {
        RegisterObjectToReanalyze(RP(old)->Object);
        ILNode* leaf = Make_Ref_Node_Of_Register(RP_Kind(RP(old)) == REF_USE ? 0 : 1, Lil_OptRegNo(old),
                                                 Lil_OptRegPart(old));
        const TypePair t = IL_GetNodeType(old);
        IL_SetNodeType(leaf, t.Attribute, t.TypeCode);
        IL_SwapNodes(old, leaf);
        IL_FreeTree(IL_DetachNode(old));
    }
    BBLOCK_NODE_EXTRACT(s);
    BBlock_InsertStmt(nullptr, s, to, 0);
    Register_RefPoints_Of_Tree(s);
    if (from)
        CflowNumberStmts(from);
}

void treat_loop(Loop* l)
{
    LoopFacts f;
    blocks_of(l, f.blocks);
    LoptScanRegLeaves();
    each_statement(f.blocks, [&](const ILNode* s) {
        walk(s, [&](const ILNode* n) {
            switch (IL_Kind(n)) {
            case IL_LOAD:
                f.memory = true;
                break;
            case IL_STORE:
            case IL_POSTSTORE:
            case IL_CALL:
            case IL_MACHINE_CALL:
            case IL_MACHINE_CODE:
            case IL_SYS_CODE:
                f.memory = true;
                break;
            case IL_BRANCH_TABLE:
                f.branch_table = true;
                break;
            default:
                break;
            }
        });
    });
    /* the statements to move, and whether each is a self-update (whose
     * Objects are analysed again) */
    std::vector<std::pair<ILNode*, bool>> collected;
    for (const BBlockListNode* c = l->BBlockList; c; c = c->next) {
        BBlock* b = c->block;
        if (!b || !b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            h = next;
            if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
                continue;
            ILNode* dst = IL_Op(s, 1);
            if (IL_Kind(dst) != IL_OPT_REG || unmovable(s, l, f))
                continue;
            const bool unique = isRefPointOfKind3(dst) && Is_Unique_Def_Of_Object_In_Loop(dst, l);
            if (unique && !uses_loop_defined(IL_Op(s, 2), l)) {
                if (dominates_references(dst, s, f))
                    collected.emplace_back(s, false);
                continue;
            }
            if (unique && dominates_references(dst, s, f) && movable_self_update(s, f))
                collected.emplace_back(s, true);
        }
    }
    /* newest first: each goes to the preheader's end */
    for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
        if (it->second)
            registerTreeToReanalyze(it->first);
        move_to(it->first, l->LoopPreheader);
        message();
    }
    if (!collected.empty()) {
        Reanalyze_Registered_Objects();
        CflowNumberStmts(l->LoopPreheader);
    }
}

void invariants(Loop* l)
{
    for (Loop* in = l->FirstChildLoop; in; in = in->NextLoop)
        invariants(in);
    if (l->ParentLoop && !skipped(l))
        treat_loop(l);
}

void code_motion(Loop* l)
{
    for (Loop* in = l->FirstChildLoop; in; in = in->NextLoop)
        code_motion(in);
    if (!CflowIsDummyLoop(l))
        CodeMotion(l);
}

bool copy_source(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return false;
    switch (IL_Kind(IL_Op(s, 2))) {
    case IL_INT_COPY:
    case IL_FLOAT_COPY:
        return true;
    case IL_SPECIAL_COPY:
        return Lil_GetField(IL_Op(s, 2), LF_SpecialCopyInvertsResult) == 0;
    default:
        return false;
    }
}

/* --- Reads kept on a copy for an in-place update -----------------------------
 * Before allocation a read of a copy d = s keeps reading d when the next
 * definition of s's variable x in the read's block is x = T and
 *  - the read comes after T's start: reading x there would make x live
 *    across T, so the allocator could not give x and T one register, and the
 *    update x = x * K + y would pay a copy out of x into T's register and one
 *    back, where keeping d costs the single copy; or
 *  - the read's statement starts T: T's chain then begins from a copy of x,
 *    whose register the allocator hands on along the chain (see
 *    copyPartnerRegister). */

const Object* object_of_leaf(const ILNode* n)
{
    return n && IL_IsLilRefLeaf(n) && Dflow_IsRefNode(n) && RP(n) ? RP(n)->Object : nullptr;
}

/* The variable whose value a copy's source holds: back through the copies
 * of its block that alone reach it. */
const Object* copied_variable(const ILNode* src, const BBlock* b)
{
    for (int depth = 0; depth < 32; ++depth) {
        const Object* o = object_of_leaf(src);
        if (!o)
            return nullptr;
        const ILNode* def = nullptr;
        int32_t n = 0;
        for (const Dependence* d = RP(src)->DependenceList; d; d = d->Next)
            if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE) {
                def = d->OppositeSide;
                ++n;
            }
        if (n != 1 || !def)
            return o;
        const ILNode* s = IL_ParentThroughLinks(def);
        if (!copy_source(s) || IL_Op(s, 1) != def || IL_GetBBlockOfNode(s) != b)
            return o;
        src = IL_Op(IL_Op(s, 2), 1);
    }
    return nullptr;
}

/* The Object a statement assigns (the value of a pair). */
const Object* assigned_object(const ILNode* s)
{
    const ILNode* dst = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
    if (dst && IL_Kind(dst) == IL_PAIR)
        dst = IL_Op(dst, 1);
    return object_of_leaf(dst);
}

/* Whether the statement reads (or else writes) the Object. */
bool touches(const ILNode* s, const Object* o, bool want_def)
{
    bool found = false;
    walk(s, [&](const ILNode* n) {
        if (!found && object_of_leaf(n) == o)
            found = want_def ? RP_IsDef(RP(n)) : RP_IsUse(RP(n));
    });
    return found;
}

/* Whether a statement of the block before the head `end` defines T. */
bool defined_before(const BBlock* b, const ILNode* end, const Object* t)
{
    for (ILNode* h = IL_ListFirst(b->Stmt); h && h != end; h = IL_NextElement(h))
        if (IL_Op(h, 1) && touches(IL_Op(h, 1), t, true))
            return true;
    return false;
}

/* Whether the value the statement at `head` defines is the start of T: it
 * goes, one statement reading it into the next, into T before `end`. */
bool starts_value(ILNode* head, const ILNode* end, const Object* t)
{
    const Object* v = assigned_object(IL_Op(head, 1));
    for (ILNode* h = IL_NextElement(head); v && v != t && h && h != end; h = IL_NextElement(h))
        if (IL_Op(h, 1) && touches(IL_Op(h, 1), v, false))
            v = assigned_object(IL_Op(h, 1));
    return v == t;
}

/* Whether reading x at the use would make x live across a value T that the
 * next definition of x in the use's block, x = T, copies back. */
bool use_spans_update(const ILNode* use, const Object* x)
{
    BBlock* b = IL_GetBBlockOfNode(use);
    ILNode* head = IL_GetStmtHead(use);
    if (!b || !head || !b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST || copy_source(IL_Op(head, 1)))
        return false;
    for (ILNode* h = IL_NextElement(head); h; h = IL_NextElement(h)) {
        const ILNode* s = IL_Op(h, 1);
        if (!s)
            continue;
        if (touches(s, x, false))
            return false; /* x is read here anyway */
        if (!touches(s, x, true))
            continue;
        if (!copy_source(s) || object_of_leaf(IL_Op(s, 1)) != x)
            return false;
        const Object* t = object_of_leaf(IL_Op(IL_Op(s, 2), 1));
        if (!t || t == x)
            return false;
        return defined_before(b, head, t) || starts_value(head, h, t);
    }
    return false;
}

/* The reads of the copy that keep reading it. */
void keep_for_in_place_update(const ILNode* copy, std::unordered_set<const ILNode*>& kept)
{
    const ILNode* dst = IL_Op(copy, 1);
    if (!object_of_leaf(dst))
        return;
    const Object* x = copied_variable(IL_Op(IL_Op(copy, 2), 1), IL_GetBBlockOfNode(copy));
    if (!x)
        return;
    for (const Dependence* d = RP(dst)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == FLOW_DEPENDENCE && d->OppositeSide && use_spans_update(d->OppositeSide, x))
            kept.insert(d->OppositeSide);
}

/* A copy into a named variable is propagated when the variable is one of
 * its own (no member of an aggregate, not volatile, its address not taken)
 * and is not tied to a register; every other destination is.  A variable
 * declared register, where the command line honours the declaration, stays
 * too: the allocator gives it its own priority and reports it when it gets
 * no register. */
bool copy_destination(const ILNode* dst)
{
    if (IL_Kind(dst) != IL_LIL_OPT_ID)
        return true;
    if (Lil_OptRegNo(dst) != 0 || !LoptIsOwnNamedVariable(dst))
        return false;
    return !(KX_Option_Is_EnableRegister() && Sym_Class(LoptVariableSymbol(dst)) == CLASS_REGISTER);
}

} // namespace

bool LoptTouchesImpliedT(const ILNode* stmt)
{
    bool t = false;
    walk(stmt, [&](const ILNode* n) {
        switch (IL_Kind(n)) {
        case IL_INT_ADD:
        case IL_INT_SUB:
            t = t || (IL_Word(n, 3) & 0xC0) != 0;
            break;
        case IL_RIGHT_SHIFT:
            t = t || (IL_Word(n, 3) & 0x2) != 0;
            break;
        case IL_INT_COMP:
            t = true;
            break;
        default:
            break;
        }
    });
    return t;
}

void LoopInvariantRemovalAfterGRA(Loop* root)
{
    if (root)
        invariants(root);
}

void LoptCodeMotion(Loop* root)
{
    if (root)
        code_motion(root);
}

/* The ADD_IM_LEFT assignments are where a hoisting of the high parts of
 * addresses would start; the target has no form to hoist them to, so the
 * pass leaves every function as it is. */
void HoistADDIL(void) {}

void LoptCopyPropagationInScope(void)
{
    if (!current_scope || !CurrentCopyStack())
        return;
    CopyStackReset();
    std::vector<ILNode*> copies;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Op(h, 1);
            if (!copy_source(s) || !copy_destination(IL_Op(s, 1)))
                continue;
            copies.push_back(s);
            if (IL_IsLilRefLeaf(IL_Op(s, 1)))
                registerInvalidRefPointToReanalyze(IL_Op(s, 1));
            if (ILNode* v = IL_Op(IL_Op(s, 2), 1); v && IL_IsLilRefLeaf(v))
                registerInvalidRefPointToReanalyze(v);
        }
    }
    Reanalyze_Registered_Objects();
    /* before allocation, once the copies' Objects are analysed again: the
     * reads that keep their copy for an in-place update */
    std::unordered_set<const ILNode*> kept;
    if (!AfterGlobalRegisterAllocation)
        for (ILNode* s : copies)
            keep_for_in_place_update(s, kept);
    for (ILNode* s : copies)
        CopyStackPushAssign(s);
    KeepCopyUses(&kept);
    PropagateCopies();
    KeepCopyUses(nullptr);
    if (CopyStackRecord* r = CurrentCopyStack())
        r->Available = 0;
}
