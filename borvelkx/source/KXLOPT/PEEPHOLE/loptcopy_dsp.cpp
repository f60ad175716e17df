/*
 * DSP register copy propagation and DSP copy deletion, after allocation.
 *
 * A DSP copy is dst := PCOPY(src) of the DSP unit between two DSP data
 * registers.  The forward pass makes every use of dst in the block read src
 * and deletes the copy; a use that is the overwritten operand of an in-place
 * operation makes that operation compute into src, a new copy into its old
 * destination following it.  The backward pass makes the single definition
 * of src write dst directly, its uses read dst, and deletes the copy; at its
 * end the copies of a register into itself go.
 *
 * Both rename through replaceDspOperandInStmt, which keeps every operand
 * inside the register group its DSP operation takes there.  An accumulator
 * A0 or A1 carries its guard part A0G or A1G beside it, which an operation
 * on the accumulator reads and writes and a few moves name alone; the data
 * flow keeps the guard apart, so these passes follow it themselves.  A
 * copy into an accumulator sign-extends its source into the guard, a copy
 * between accumulators carries the guard along, and a copy out of one drops
 * it: so uses of a copy's destination read its source only where the
 * source has no wider value (any source into an accumulator, an
 * accumulator's value into another), and a definition writes the copy's
 * destination directly only between registers of one width.  The guard of
 * an accumulator whose value the pass moves must be named by no statement
 * until the accumulator is written whole again in the block.
 * The copy also writes DSR, the flags of the DSP unit: it goes only when
 * nothing reads that DSR.  The allocator's own copies pair their
 * destination with a plain DSR leaf, which the data flow does not see; such
 * a copy is taken only in a scope where no statement reads DSR at all.
 */
#include "KXLOPT/PEEPHOLE/loptcopy_dsp.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/PEEPHOLE/loptcopy_refs.h"

#include <algorithm>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptcopy_global.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MOPT/code_motion.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_X0 = 84, REG_A0 = 88, REG_A1 = 89, REG_M1 = 91, REG_DSR = 92, DSP_PCOPY = 6;
constexpr uint32_t SATURATION_FLAG = 1u << 25;

/* Some statement of the scope reads DSR: a DSR leaf anywhere but in a
 * statement's destination pair, a carry operand, code the compiler does not
 * see into.  Computed at each pass's start. */
bool scope_reads_dsr = true;

bool reads_dsr(const ILNode* n, const ILNode* destination)
{
    if (!n)
        return false;
    switch (IL_Kind(n)) {
    case IL_MACHINE_CODE:
    case IL_SYS_CODE:
        return true;
    case IL_LIL_DSP:
        if (IL_Op(n, 3))
            return true;
        break;
    default:
        break;
    }
    if (IL_IsLilRefLeaf(n) || IL_Kind(n) == IL_REG)
        return MD_GetRegisterNumberOfLeaf(n) == REG_DSR && n != destination;
    return IL_AnyChild(n, [&](const ILNode* c) { return reads_dsr(c, destination); });
}

bool stmt_reads_dsr(const ILNode* s)
{
    if (!s)
        return false;
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return reads_dsr(s, nullptr);
    const ILNode* d = IL_Op(s, 1);
    if (d && IL_Kind(d) == IL_PAIR) {
        for (const ILNode* e = IL_ListFirst(d); e; e = IL_NextElement(e))
            if (!IL_IsLilRefLeaf(e) && IL_Kind(e) != IL_REG && reads_dsr(e, nullptr))
                return true;
    } else if (d && !IL_IsLilRefLeaf(d) && IL_Kind(d) != IL_REG && reads_dsr(d, nullptr)) {
        return true;
    }
    return reads_dsr(IL_Op(s, 2), nullptr);
}

void scan_dsr_readers(void)
{
    scope_reads_dsr = false;
    for (BBlock* b = current_scope->DFN_FirstBB; b && !scope_reads_dsr; b = Cflow_Ext(b)->DFN_Next)
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            for (ILNode* h = IL_ListFirst(b->Stmt); h && !scope_reads_dsr; h = IL_NextElement(h))
                scope_reads_dsr = stmt_reads_dsr(IL_Op(h, 1));
}

int32_t reg_of(const ILNode* leaf) { return MD_GetRegisterNumberOfLeaf(leaf); }

bool analysed(const ILNode* leaf)
{
    return RP(leaf) && RP(leaf)->Object && RP(leaf)->Object->AnalysisLevel != UNOPTIMIZABLE;
}

/* X0, X1, Y0, Y1, A0, A1, M0, M1. */
bool dsp_data_register(const ILNode* leaf)
{
    const int32_t r = reg_of(leaf);
    return r >= REG_X0 && r <= REG_M1;
}

bool accumulator(const ILNode* leaf) { return reg_of(leaf) == REG_A0 || reg_of(leaf) == REG_A1; }

constexpr int32_t REG_A0G = 96, REG_A1G = 97;

/* The tree names the register (a reference or a plain leaf), or is code the
 * compiler does not see into. */
bool names_register(const ILNode* n, int32_t reg)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_MACHINE_CODE || IL_Kind(n) == IL_SYS_CODE)
        return true;
    if (IL_IsLilRefLeaf(n) || IL_Kind(n) == IL_REG)
        return MD_GetRegisterNumberOfLeaf(n) == reg;
    return IL_AnyChild(n, [&](const ILNode* c) { return names_register(c, reg); });
}

/* The statement writes the accumulator whole, its guard with it: the value
 * of its destination, alone or first in its (value, DSR) pair. */
bool writes_whole(const ILNode* stmt, int32_t acc)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    const ILNode* d = IL_Op(stmt, 1);
    if (d && IL_Kind(d) == IL_PAIR)
        d = IL_ListFirst(d);
    return d && (IL_IsLilRefLeaf(d) || IL_Kind(d) == IL_REG) && MD_GetRegisterNumberOfLeaf(d) == acc;
}

/* The guard of the accumulator `leaf` is named by no statement after the
 * statement of `from` up to the first that writes the accumulator whole,
 * and such a statement follows in the block (else the guard may be read in
 * a later block).  Any other register: true. */
bool guard_unread_until_rewritten(const ILNode* from, const ILNode* leaf)
{
    if (!accumulator(leaf))
        return true;
    const int32_t acc = reg_of(leaf), guard = acc == REG_A0 ? REG_A0G : REG_A1G;
    const ILNode* h = IL_GetStmtHead(from);
    for (h = h ? IL_NextElement(h) : nullptr; h; h = IL_NextElement(h)) {
        const ILNode* stmt = IL_Op(h, 1);
        if (names_register(stmt, guard))
            return false;
        if (writes_whole(stmt, acc))
            return true;
    }
    return false;
}

/* The guard of the accumulator `leaf` is named by no statement from the
 * statement after `from` up to the statement of `to`. */
bool guard_untouched_between(const ILNode* from, const ILNode* to, const ILNode* leaf)
{
    if (!accumulator(leaf))
        return true;
    const int32_t guard = reg_of(leaf) == REG_A0 ? REG_A0G : REG_A1G;
    const ILNode* h = IL_GetStmtHead(from);
    const ILNode* end = IL_GetStmtHead(to);
    for (h = h ? IL_NextElement(h) : nullptr; h; h = IL_NextElement(h)) {
        if (names_register(IL_Op(h, 1), guard))
            return false;
        if (h == end)
            return true;
    }
    return true;
}

void check_not_dummy(const ILNode* r)
{
    if (RP(r)->Object && RP(r)->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
}

/* The DSR the statement's operation writes beside its value: a reference
 * leaf of DSR with no dependence at all and none to outside, or a plain DSR
 * leaf in a scope that never reads DSR. */
bool unread_dsr(const ILNode* leaf)
{
    if (!leaf || reg_of(leaf) != REG_DSR)
        return false;
    if (IL_Kind(leaf) == IL_REG)
        return !scope_reads_dsr;
    return isRefPoint(leaf) && !RP_Is(RP(leaf), RF_HasDependenceToOutside) && !RP(leaf)->DependenceList;
}

/* The value leaf of a destination: the leaf itself, or the first element of
 * a (value, DSR) pair whose DSR nothing reads; null otherwise. */
ILNode* value_of_destination(ILNode* d)
{
    if (!d)
        return nullptr;
    if (IL_Kind(d) != IL_PAIR)
        return IL_IsLilRefLeaf(d) ? d : nullptr;
    ILNode* first = IL_ListFirst(d);
    ILNode* second = first ? IL_NextElement(first) : nullptr;
    if (!second || IL_NextElement(second) || !IL_IsLilRefLeaf(first) || !unread_dsr(second))
        return nullptr;
    return first;
}

/* A use or definition the passes take: an analysed TRUE_REF reference of a
 * DSP data register. */
bool plain_dsp_reference(const ILNode* r)
{
    return r && isRefPoint(r) && analysed(r) && RP_Type(RP(r)) == TRUE_REF && dsp_data_register(r);
}

ILNode* node_of_next_stmt(const ILNode* n)
{
    ILNode* h = IL_GetStmtHead(n);
    ILNode* next = h ? IL_NextElement(h) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

/* The Object has a definition (or with uses a use) in the statements
 * strictly after a's and before b's. */
bool touched_strictly_between(Object* o, const ILNode* a, const ILNode* b, bool uses)
{
    ILNode* from = node_of_next_stmt(a);
    if (!from || IL_GetStmtHead(from) == IL_GetStmtHead(b))
        return false;
    return Def_Exists_Between_Nodes(o, from, const_cast<ILNode*>(b)) ||
           (uses && Use_Exists_Between_Nodes(o, from, const_cast<ILNode*>(b)));
}

bool same_block_after(const ILNode* first, const ILNode* later)
{
    return IL_GetBBlockOfNode(first) == IL_GetBBlockOfNode(later) && isStmtBeforeInBlock(first, later);
}

void delete_stmt(ILNode* s)
{
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
}

struct ForwardUse {
    ILNode* use;
    ILNode* tied_stmt; /* the in-place operation whose overwritten operand it is */
};

} // namespace

int32_t isDspCopyStmt(ILNode* s, ILNode** dst, ILNode** src, ILNode** copy)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return 0;
    ILNode* d = value_of_destination(IL_Op(s, 1));
    ILNode* c = IL_Op(s, 2);
    if (!d || !c || IL_Kind(c) != IL_LIL_DSP || Lil_GetField(c, LF_LilDspCode) != DSP_PCOPY || !IL_Op(c, 1) ||
        IL_Op(c, 2) || IL_Op(c, 3) || (IL_Header(c) & SATURATION_FLAG))
        return 0;
    ILNode* a = IL_Op(c, 1);
    if (!isRefPoint(d) || !analysed(d) || RP_Is(RP(d), RF_HasDependenceToOutside))
        return 0;
    if (!isRefPoint(a) || !analysed(a) || RP_Is(RP(a), RF_HasDependenceFromOutside) || isCalleeSavedRegUsed(reg_of(a)))
        return 0;
    if (!dsp_data_register(d) || !dsp_data_register(a))
        return 0;
    /* a plain leaf of either register is a reference the data flow does not
     * see (the allocator's own copies and reloads name registers so) */
    if (LoptHasHiddenReferences(d) || LoptHasHiddenReferences(a))
        return 0;
    *dst = d;
    *src = a;
    *copy = c;
    return 1;
}

int32_t dspCopyPropagationForStmt(ILNode* s)
{
    if (!s)
        fail(__LINE__, "コピー文がNULL");
    ILNode *dst = nullptr, *src = nullptr, *c = nullptr;
    if (!isDspCopyStmt(s, &dst, &src, &c) || RP_Type(RP(dst)) != TRUE_REF || RP(dst)->Object == RP(src)->Object)
        return 0;
    /* an accumulator's value is wider than what a copy out of it leaves */
    if (accumulator(src) && !accumulator(dst))
        return 0;
    /* the guard of dst keeps what it held before the copy */
    if (!guard_unread_until_rewritten(s, dst))
        return 0;
    check_not_dummy(dst);
    Object* so = RP(src)->Object;
    std::vector<ForwardUse> uses;
    for (Dependence* dep = RP(dst)->DependenceList; dep; dep = dep->Next) {
        switch (Dep_Kind(dep)) {
        case FLOW_DEPENDENCE: {
            ILNode* u = dep->OppositeSide;
            if (!isCertainDependence(dep) || !plain_dsp_reference(u) || RP_Is(RP(u), RF_HasDependenceFromOutside) ||
                !same_block_after(dst, u) || !replaceDspOperandInStmt(u, src) ||
                Def_Exists_Between_Nodes(so, dst, u) || !guard_untouched_between(s, u, src))
                return 0;
            ILNode* t = StmtTreeOfNode(u);
            if (!isTwoAddressAssign(t) || !isFirstOperandSameAsDest(u)) {
                uses.push_back({u, nullptr});
                break;
            }
            /* the operation is made to compute into src: src must have no
             * other reader after the copy, and the copy that follows it
             * writes DSR again, so the operation's DSR must be unread too;
             * in an accumulator it would compute in another width than in
             * src, or leave src's guard changed */
            if (RP_Is(RP(src), RF_HasDependenceToOutside) || !isObjectDeadAfterNode(so, src) || accumulator(dst) ||
                accumulator(src))
                return 0;
            ILNode* td = value_of_destination(IL_Op(t, 1));
            if (!td || IL_Kind(IL_Op(t, 1)) != IL_PAIR)
                return 0;
            if (!RP(td) || RP(td)->Object != RP(u)->Object)
                fail(__LINE__, "ターゲットと自己参照ノードのレジスタが異なる");
            if (!replaceDspOperandInStmt(td, src))
                return 0;
            uses.push_back({u, t});
            break;
        }
        case REVERSE_ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE:
        case REVERSE_OUTPUT_DEPENDENCE:
            break;
        default:
            return 0;
        }
    }

    /* the rewrite */
    RegisterObjectToReanalyze(so);
    RegisterObjectToReanalyze(RP(dst)->Object);
    for (const ForwardUse& fu : uses) {
        if (!fu.tied_stmt) {
            replaceLeafForReanalysis(fu.use, newRegisterLeafLike(false, src, fu.use));
            continue;
        }
        ILNode* t = fu.tied_stmt;
        ILNode* td = value_of_destination(IL_Op(t, 1));
        /* old destination := PCOPY(src), just after the operation */
        ILNode* after = IL_CopyTree(s);
        ILNode *cd = nullptr, *cs = nullptr, *cc = nullptr;
        cd = IL_ListFirst(IL_Op(after, 1)) ? IL_ListFirst(IL_Op(after, 1)) : IL_Op(after, 1);
        cc = IL_Op(after, 2);
        cs = IL_Op(cc, 1);
        ILNode* nd = newRegisterLeafLike(true, td, td);
        IL_SwapNodes(cd, nd);
        IL_FreeTree(IL_DetachNode(cd));
        ILNode* ns = newRegisterLeafLike(false, src, cs);
        IL_SwapNodes(cs, ns);
        IL_FreeTree(IL_DetachNode(cs));
        replaceLeafForReanalysis(fu.use, newRegisterLeafLike(false, src, fu.use));
        replaceLeafForReanalysis(td, newRegisterLeafLike(true, src, td));
        BBlock_InsertStmt(t, after, IL_GetBBlockOfNode(t), 0);
        Register_RefPoints_Of_Tree(after);
    }
    delete_stmt(s);
    Reanalyze_Registered_Objects();
    return 1;
}

int32_t deleteDspCopyInstruction(ILNode* s)
{
    if (!s)
        fail(__LINE__, "コピー文がNULL");
    ILNode *dst = nullptr, *src = nullptr, *c = nullptr;
    if (!isDspCopyStmt(s, &dst, &src, &c))
        return 0;
    const bool listed = addCopyStmt(s) != 0;
    Object* dobj = RP(dst)->Object;
    Object* sobj = RP(src)->Object;
    /* the definition computes in the width of the register it writes */
    if (dobj == sobj || accumulator(dst) != accumulator(src))
        return 0;
    /* 1. the single definition of src */
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(src, &d) || !d || !plain_dsp_reference(d) || RP_Is(RP(d), RF_HasDependenceToOutside) ||
        IL_GetBBlockOfNode(d) != IL_GetBBlockOfNode(dst) || !replaceDspOperandInStmt(d, dst))
        return 0;
    /* dst's guard takes the definition's value from the definition on, and
     * src's keeps what it held before it */
    if (!guard_untouched_between(d, s, dst) || !guard_unread_until_rewritten(d, src))
        return 0;
    ILNode* t = StmtTreeOfNode(d);
    ILNode* td = t && IL_Kind(t) == IL_LIL_ASSIGN ? IL_Op(t, 1) : nullptr;
    if (!td || (td != d && !(IL_Kind(td) == IL_PAIR && IL_ListFirst(td) == d)))
        return 0;
    /* 2. an in-place operation reads the register it writes: it is made to
     * work on dst, a copy of its operand into dst going before it */
    ILNode* p = nullptr;
    if (isTwoAddressAssign(t)) {
        p = getFirstSourceOfAssign(t);
        if (!p || treeUsesVariableOf(dst, IL_Op(t, 2)) || IL_GetNodeType(p).Attribute != IL_GetNodeType(d).Attribute ||
            !plain_dsp_reference(p) || !replaceDspOperandInStmt(p, dst))
            return 0;
    }
    /* the definition keeps its own type */
    if (IL_GetNodeType(d).Attribute != IL_GetNodeType(dst).Attribute)
        return 0;
    /* 3. the copy after the definition, dst untouched in between */
    if (!isStmtBeforeInBlock(d, s) || touched_strictly_between(dobj, d, s, true))
        return 0;
    check_not_dummy(d);
    /* 4. every use of the definition can read dst */
    std::vector<ILNode*> uses;
    for (Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next) {
        switch (Dep_Kind(dep)) {
        case FLOW_DEPENDENCE: {
            ILNode* u = dep->OppositeSide;
            if (!isCertainDependence(dep) || !plain_dsp_reference(u) || RP_Is(RP(u), RF_HasDependenceFromOutside) ||
                !same_block_after(d, u))
                return 0;
            if (u == src)
                break; /* the copy goes */
            ILNode* ut = StmtTreeOfNode(u);
            if (!replaceDspOperandInStmt(u, dst) || (isTwoAddressAssign(ut) && isFirstOperandSameAsDest(u)))
                return 0;
            if (isStmtBeforeInBlock(s, u) && touched_strictly_between(dobj, s, u, false))
                return 0;
            uses.push_back(u);
            break;
        }
        case REVERSE_ANTI_DEPENDENCE:
        case OUTPUT_DEPENDENCE:
        case REVERSE_OUTPUT_DEPENDENCE:
            break;
        default:
            return 0;
        }
    }

    /* the rewrite */
    RegisterObjectToReanalyze(dobj);
    RegisterObjectToReanalyze(sobj);
    for (ILNode* u : uses)
        replaceLeafForReanalysis(u, newRegisterLeafLike(false, dst, u));
    if (p) {
        /* dst := PCOPY(p) before the operation, which then reads dst */
        ILNode* before = IL_CopyTree(s);
        ILNode* cs = IL_Op(IL_Op(before, 2), 1);
        ILNode* from = newRegisterLeafLike(false, p, p);
        IL_SwapNodes(cs, from);
        IL_FreeTree(IL_DetachNode(cs));
        RegisterObjectToReanalyze(RP(p)->Object);
        replaceLeafForReanalysis(p, newRegisterLeafLike(false, dst, p));
        BBlock_InsertStmt(t, before, IL_GetBBlockOfNode(t), 1);
        Register_RefPoints_Of_Tree(before);
    }
    replaceLeafForReanalysis(d, newRegisterLeafLike(true, dst, d));
    if (listed)
        extractCopyStmtFromList();
    delete_stmt(s);
    Reanalyze_Registered_Objects();
    return 1;
}

int32_t treeUsesVariableOf(const ILNode* r, const ILNode* tree)
{
    if (!r || !tree)
        return 0;
    if (!isOptVariableLeaf(r))
        fail(__LINE__, "ref_point が参照点でない");
    const Object* o = RP(r) ? RP(r)->Object : nullptr;
    auto uses = [o](const ILNode* x) { return RP(x) && RP_Kind(RP(x)) == REF_USE && RP(x)->Object == o; };
    if (isOptVariableLeaf(tree)) {
        if (uses(tree))
            return 1;
        for (const ILNode* a = RP(tree) ? RP(tree)->AliasChain : nullptr; a && a != tree && RP(a);
             a = RP(a)->AliasChain)
            if (uses(a))
                return 1;
        return 0;
    }
    if (!IL_HasWalkableShape(tree))
        fail(__LINE__, "オペランドの数が変");
    return IL_AnyChild(tree, [&](const ILNode* c) { return treeUsesVariableOf(r, c) != 0; }) ? 1 : 0;
}

namespace {

/* Calls step on each statement of the scope's LIL blocks, the blocks in
 * depth-first order, their statements first to last (last to first when
 * backward); the neighbour is taken first, as the step may delete its
 * statement, and a block the step emptied is left. */
void visit_statements(bool backward, int32_t (*step)(ILNode*))
{
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next_block = Cflow_Ext(b)->DFN_Next;
        if (b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST)
            for (ILNode* h = backward ? IL_ListLast(b->Stmt) : IL_ListFirst(b->Stmt); h;) {
                ILNode* neighbour = backward ? IL_PrevElement(h) : IL_NextElement(h);
                if (IL_Op(h, 1))
                    step(IL_Op(h, 1));
                h = neighbour;
                if (!b->Stmt)
                    break;
            }
        b = next_block;
    }
}

} // namespace

void LoptCopyPropagationForDSP(void)
{
    LoptScanRegLeaves();
    scan_dsr_readers();
    visit_statements(false, dspCopyPropagationForStmt);
}

void LoptDeleteCopyInstructionForDSP(void)
{
    LoptScanRegLeaves();
    scan_dsr_readers();
    beginCopyStmtList();
    visit_statements(true, deleteDspCopyInstruction);
    deleteSameRegisterCopies();
    endCopyStmtList();
}
