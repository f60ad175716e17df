/*
 * Aggressive local copy propagation on reference points: for a copy dst := src
 * in a block, the nearest earlier definition D of src in the block is made to
 * define dst, every use of D's value reads dst, and the copy goes.  Copies of
 * a register into itself go at the end.  This is the form for optimizable
 * register leaves (lopt,opt_reg), whose dependences the data flow keeps; the
 * flow records of the Objects a rewrite touched are brought up to date before
 * the next copy is looked at.
 */
#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptcopy_dsp.h"
#include "KXLOPT/PEEPHOLE/loptcopy_global.h"
#include "KXLOPT/PEEPHOLE/loptcopy_refs.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_R0 = 1, REG_R15 = 16;

/* A general register the rewrite may move a value into or out of: R1 to R14
 * as a whole.  R0 is tied to the forms that take it (displacement loads of
 * bytes and words, immediate logic, indexed addresses), R15 is the stack
 * pointer, and the address of a DSP memory access stays in the address
 * register the allocator chose for it (its forms reach only R2 to R5, or
 * the X or Y bus pair). */
bool free_general(const ILNode* leaf)
{
    if (IL_Kind(leaf) != IL_OPT_REG)
        return false;
    const int32_t r = Lil_OptRegNo(leaf);
    return r > REG_R0 && r < REG_R15 && Lil_OptRegPart(leaf) == DFLOW_WHOLE_REGISTER &&
           !LoptHasHiddenReferences(leaf) && RA_RefDSPMask(leaf) == RA_DSP_ANY;
}

/* Calls f on the reference leaves of the tree, depth first with the last
 * operand taken first, until f answers true; true when it did. */
template <class Node, class F> bool any_ref_leaf(Node* tree, F f)
{
    std::vector<Node*> work{tree};
    while (!work.empty()) {
        Node* n = work.back();
        work.pop_back();
        if (!n)
            continue;
        if (IL_IsLilRefLeaf(n)) {
            if (f(n))
                return true;
            continue;
        }
        IL_ForEachChild(n, [&](ILNode* c) { work.push_back(c); });
    }
    return false;
}

/* A statement whose destination is tied to one of its operands (the
 * two-address forms, such as r5 := r5 + r2). */
bool self_referencing(const ILNode* stmt)
{
    const ILNode* dst = IL_Op(stmt, 1);
    const ILNode* src = IL_Op(stmt, 2);
    if (!dst || !src || !IL_IsLilRefLeaf(dst) || !RP(dst))
        return false;
    return any_ref_leaf(src, [&](const ILNode* n) { return RP(n) && RP(n)->Object == RP(dst)->Object; });
}

bool has_real_ref_in_alias_chain(const ILNode* n)
{
    for (ILNode* a = RP(n)->AliasChain; a; a = RP(a)->AliasChain) {
        const RefBlock* rb = RP(a)->RefBlock;
        if (!rb)
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            fail(__LINE__, "参照テーブルが省略されている");
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef)
            if (RP_Type(RP(r)) != ALIAS_REF)
                return true;
    }
    return false;
}

bool is_kind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

/* An assignment that is a member of a COMBINE: a loaded destination or a
 * stored value there may be renamed with the combination kept whole. */
bool update_member(const ILNode* assign)
{
    return is_kind(assign, IL_LIL_ASSIGN) && is_kind(IL_ParentThroughLinks(assign), IL_COMBINE);
}

bool normal_define(ILNode* n)
{
    if (!n)
        fail(__LINE__, LOPT_EXCUSE "isNomalDefine: node is null.");
    const RefPoint* p = RP(n);
    if (RP_Kind(p) != REF_DEFINE || RP_Type(p) != TRUE_REF || RP_Is(p, RF_HasDependenceToOutside))
        return false;
    if (RP_Is(p, RF_HasAlias) && has_real_ref_in_alias_chain(n))
        return false;
    ILNode* stmt = IL_ParentThroughLinks(n);
    if (isCombineStmt(n) && !(opt_lopt_aggressive_local_copy_propagation_for_update_load_store &&
                              update_member(stmt) && IL_Op(stmt, 1) == n && is_kind(IL_Op(stmt, 2), IL_LOAD)))
        return false;
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN || IL_Op(stmt, 1) != n || !IL_Op(stmt, 2))
        return false;
    switch (IL_Kind(IL_Op(stmt, 2))) {
    case IL_MACHINE_CALL:
    case IL_ADD_IM_LEFT:
    case IL_DEPOSIT:
    case IL_BITFIELD_PUT:
        return false;
    default:
        return true;
    }
}

bool normal_use(ILNode* n)
{
    if (!n)
        fail(__LINE__, LOPT_EXCUSE "isNomalUse: node is null.");
    const RefPoint* p = RP(n);
    if (RP_Kind(p) != REF_USE || RP_Type(p) != TRUE_REF || RP_Is(p, RF_HasDependenceToOutside))
        return false;
    if (RP_Is(p, RF_HasAlias) && has_real_ref_in_alias_chain(n))
        return false;
    ILNode* parent = IL_ParentThroughLinks(n);
    if (isCombineStmt(n) && !(opt_lopt_aggressive_local_copy_propagation_for_update_load_store &&
                              update_member(parent) && is_kind(IL_Op(parent, 1), IL_STORE) && IL_Op(parent, 1) != n))
        return false;
    if (!parent)
        return false;
    switch (IL_Kind(parent)) {
    case IL_PAIR:
    case IL_ARG_REG:
    case IL_LIL_RETURN:
        return false;
    case IL_DEPOSIT:
        return IL_Op(parent, 2) != n;
    default:
        return true;
    }
}

/* The use is the overwritten operand of a two-address statement: its
 * register is the statement's destination, or an element of a PAIR
 * destination (the value and the T bit, as the shifts through T write them;
 * the value is the list's first element, not operand 1).  Renaming it would
 * part the operand from the register the form writes. */
bool overwritten_operand(ILNode* use)
{
    ILNode* stmt = stmtOfNode(use);
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    auto names = [use](const ILNode* d) {
        return d && IL_IsLilRefLeaf(d) && RP(d) && RP(d)->Object == RP(use)->Object;
    };
    const ILNode* dst = IL_Op(stmt, 1);
    if (dst && IL_Kind(dst) == IL_PAIR) {
        for (const ILNode* e = IL_ListFirst(dst); e; e = IL_NextElement(e))
            if (names(e))
                return true;
        return false;
    }
    return names(dst);
}

/* The re-analysis after a rewrite, set aside while it cannot change what
 * the pass asks next.  A rewrite changes the references of its Objects in
 * its own block only, and a dependence of a reference in another block
 * changes with it only when a path joins the two blocks.  So the Objects of
 * a rewrite wait, not invalid (the answers about them elsewhere are those a
 * re-analysis would give), and the blocks that reach the rewritten block or
 * that it reaches are noted; a copy of a noted block, and the end of the
 * pass, re-analyse every waiting Object at once.  Each copy of a switch's
 * case re-analysed registers referenced in every case: one re-analysis per
 * case of a cost as large as the switch.  A re-analysis remakes an Object's
 * dependences from its references alone, so one re-analysis of the waiting
 * Objects leaves what the re-analyses one by one would have left.  Only
 * Objects that alias nothing wait (a remade alias reference reaches other
 * Objects), and nothing waits while the block graph changes, while defs of
 * Objects are protected, or while the chain holds Objects the pass did not
 * register. */
struct Waiting {
    std::vector<Object*> objects;
    std::unordered_set<const BBlock*> near; /* the rewritten blocks and those joined to them */
    bool everywhere = false;                /* a search was cut short */
    bool chain_is_ours = false;             /* the chain held no Object of another phase */
    uint64_t graph = 0;                     /* BBlock_GraphChanges when the first one waited */
};
Waiting* g_waiting = nullptr;

/* The blocks joined to b by a path in either direction, as far as a bound:
 * past it every block counts as joined. */
constexpr size_t NEAR_BOUND = 64;

void note_near(BBlock* b)
{
    Waiting& w = *g_waiting;
    for (int dir = 0; dir < 2 && !w.everywhere; ++dir) {
        std::vector<BBlock*> work{b};
        std::unordered_set<const BBlock*> seen{b};
        while (!work.empty()) {
            BBlock* x = work.back();
            work.pop_back();
            w.near.insert(x);
            for (BBlockEdge* e = dir == 0 ? x->HeadSuccList : x->HeadPredList; e; e = e->Next)
                if (e->BBlock_ && seen.insert(e->BBlock_).second) {
                    if (seen.size() > NEAR_BOUND) {
                        w.everywhere = true;
                        return;
                    }
                    work.push_back(e->BBlock_);
                }
        }
    }
}

/* An Object whose re-analysis remakes no alias reference: it depends on
 * the other Objects re-analysed with it. */
bool alias_free(const Object* o)
{
    return Obj_Ref(o, ORF_IsAliasFree) || !Dflow_ImmediateUpdates ||
           (!o->AliasObjects &&
            !(o->LocationFlags & (OLF_IsAliasWithAny | OLF_IsAliasWithGlobal | OLF_IsAliasWithIndirect)));
}

/* Whether the Objects now on the chain may wait. */
bool may_wait(void)
{
    const Waiting& w = *g_waiting;
    if (!w.chain_is_ours || !Dflow_IsActive || w.everywhere ||
        (!w.objects.empty() && w.graph != BBlock_GraphChanges))
        return false;
    if (Dflow_ProhibitedObjects && !BitSet_IsEmpty(Dflow_ProhibitedObjects))
        return false;
    for (const Object* o = Dflow_ReanalyzeChainHead(); o; o = o->NextInvald)
        if (!alias_free(o) || o->AnalysisLevel != FULL_DEPENDENCE)
            return false;
    return true;
}

/* Re-analyses the waiting Objects with those on the chain. */
void settle(void)
{
    Waiting& w = *g_waiting;
    for (Object* o : w.objects)
        RegisterObjectToReanalyze(o);
    w.objects.clear();
    w.near.clear();
    w.everywhere = false;
    Reanalyze_Registered_Objects();
    w.chain_is_ours = true;
}

/* Before the pass asks about a copy in b. */
void settle_for(const BBlock* b)
{
    if (!g_waiting)
        return;
    const Waiting& w = *g_waiting;
    if (!w.objects.empty() && (w.everywhere || w.graph != BBlock_GraphChanges || w.near.count(b)))
        settle();
}

/* After a rewrite in block at of a and b (and the Objects its statements
 * registered). */
void reanalyze_now(Object* a, Object* b, BBlock* at)
{
    if (a)
        RegisterObjectToReanalyze(a);
    if (b)
        RegisterObjectToReanalyze(b);
    if (!g_waiting) {
        Reanalyze_Registered_Objects();
        return;
    }
    Waiting& w = *g_waiting;
    if (!at || !may_wait()) {
        settle();
        return;
    }
    if (w.objects.empty())
        w.graph = BBlock_GraphChanges;
    for (Object* o = Dflow_ReanalyzeChainHead(); o; o = o->NextInvald)
        w.objects.push_back(o);
    Dflow_ResetReanalyzeChain();
    note_near(at);
}

/* Replace the reference leaf old by a reference to register reg, part (a
 * definition when define) of old's type. */
void to_register(ILNode* old, bool define, int32_t reg, int32_t part)
{
    ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, reg, part);
    const TypePair t = IL_GetNodeType(old);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    IL_SwapNodes(old, n);
    IL_FreeTree(IL_DetachNode(old));
    Register_RefPoints_Of_Tree(n);
}

/* The 12-bit displacement form of a load takes any destination register,
 * where the short forms of bytes and words load R0 only; only the KXM
 * models have it, for displacements of up to 4095 access sizes. */
bool disp12_fits(const ILNode* load)
{
    if (!MD_CpuIsKxm()) return false;
    const ILNode* off = IL_Op(load, 2);
    int32_t d = 0;
    if (!off || !isIntConstOrImmediate(off, &d))
        return false;
    if (IL_Kind(off) == IL_IMMEDIATE &&
        (Lil_GetField(off, LF_NeedRevise) != 0 || Lil_GetField(off, LF_ImmediateIsOffsetFromSP) != 0))
        return false; /* the frame layout changes it */
    const int32_t size = Lil_GetField(load, LF_LoadByteSize);
    if (size != 1 && size != 2 && size != 4)
        return false;
    return d >= 0 && d % size == 0 && d / size <= 4095;
}

/* Copy S (dst := src) of a value that D loads into R0: the load takes the
 * 12-bit displacement form straight into dst and the copy goes. */
int32_t change_load(ILNode* s, ILNode* d, ILNode* dst, ILNode* src)
{
    BBlock* const at = IL_GetBBlockOfNode(s);
    if (IL_Kind(d) != IL_OPT_REG || Lil_OptRegNo(d) != REG_R0 || Lil_OptRegPart(d) != DFLOW_WHOLE_REGISTER ||
        LoptHasHiddenReferences(d))
        return 0;
    ILNode* dstmt = IL_ParentThroughLinks(d);
    ILNode* load = dstmt && IL_Kind(dstmt) == IL_LIL_ASSIGN ? IL_Op(dstmt, 2) : nullptr;
    if (!load || IL_Kind(load) != IL_LOAD || Lil_GetField(load, LF_LoadIsDisp12) ||
        Lil_GetField(load, LF_LoadIsUnaligned) || Lil_GetField(load, LF_LoadIsBankReg) ||
        Lil_GetField(load, LF_LoadIsRegSaveRestoreCode) || Lil_TypeKind(load) != ATTR_KIND_INTEGER)
        return 0;
    const ILNode* base = IL_Op(load, 1);
    const int32_t b = base && IL_IsLilRefLeaf(base) && IL_Kind(base) == IL_OPT_REG ? Lil_OptRegNo(base) : 0;
    if (b < REG_R0 || b > REG_R15 || !disp12_fits(load))
        return 0;
    ILNode* only_use = nullptr;
    ILNode* only_def = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(d, &only_use) || only_use != src || !Get_Flow_Dep_Chain(src, &only_def) ||
        only_def != d)
        return 0;
    if (!isStmtBeforeInBlock(dstmt, s) || checkDefineUseExist(dst, dstmt, s, 0))
        return 0;
    /* R0 is read just before the load and written by a copy just after the
     * copy read it */
    const ILNode* prev = RP(d)->PrevRef;
    if (!prev || RP(prev)->RefBlock != RP(d)->RefBlock || RP_Kind(RP(prev)) != REF_USE ||
        RP_Type(RP(prev)) != TRUE_REF)
        return 0;
    if (opt_lopt_aggressive_local_copy_propagation_by_change_load_check_prevuse_is_intcopy) {
        const ILNode* pp = IL_ParentThroughLinks(prev);
        if (!pp || IL_Kind(pp) != IL_INT_COPY)
            return 0;
    }
    const ILNode* next = RP(src)->NextRef;
    const ILNode* nst = next ? IL_ParentThroughLinks(next) : nullptr;
    if (!next || RP(next)->RefBlock != RP(src)->RefBlock || RP_Kind(RP(next)) != REF_DEFINE ||
        RP_Type(RP(next)) != TRUE_REF || !nst || IL_Kind(nst) != IL_LIL_ASSIGN || IL_Op(nst, 1) != next ||
        !IL_Op(nst, 2) || IL_Kind(IL_Op(nst, 2)) != IL_INT_COPY)
        return 0;
    Object* sobj = RP(src)->Object;
    Object* tobj = RP(dst)->Object;
    ILNode* ndef = Make_Ref_Node_Of_Register(1, Lil_OptRegNo(dst), Lil_OptRegPart(dst));
    const TypePair dtype = IL_GetNodeType(dst);
    IL_SetNodeType(ndef, dtype.Attribute, dtype.TypeCode);
    extractCopyStmtFromList();
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
    registerTreeToReanalyze(dstmt);
    IL_SwapNodes(d, ndef);
    IL_FreeTree(IL_DetachNode(d));
    Lil_SetField(load, LF_LoadIsDisp12, 1);
    Register_RefPoints_Of_Tree(ndef);
    reanalyze_now(sobj, tobj, at);
    return 1;
}

/* The operand of a copy statement (INT_COPY or FLOAT_COPY), or null. */
ILNode* copy_operand(const ILNode* stmt)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN || !IL_Op(stmt, 2))
        return nullptr;
    const int32_t k = IL_Kind(IL_Op(stmt, 2));
    ILNode* o = k == IL_INT_COPY || k == IL_FLOAT_COPY ? IL_Op(IL_Op(stmt, 2), 1) : nullptr;
    return o && IL_IsLilRefLeaf(o) && isRefPoint(o) ? o : nullptr;
}

/* The definition a chain of in-place statements starts from; this form
 * follows no such chain, so a definition in one is none. */
ILNode* chain_start(ILNode* d)
{
    return d && normal_define(d) && !self_referencing(IL_ParentThroughLinks(d)) ? d : nullptr;
}

/* The nearest earlier definition in the block of the use, as a plain
 * definition starting no chain. */
ILNode* definition_of(ILNode* use)
{
    if (!use || RP_Kind(RP(use)) != REF_USE)
        return nullptr;
    return chain_start(getUniqDefineRefPointInBB(use));
}

/* The eager form: dst is referenced between D and the copy S (dst := src),
 * but only where it holds D's value already.  Each such reference is a copy
 * of src that D's value reaches, a use of such a copy's value, or, when D is
 * itself a copy of dst, a use of the value D copied that src still holds. */
bool eager_scan(ILNode* d, ILNode* dst, ILNode* src, ILNode* s)
{
    ILNode* dstmt = IL_ParentThroughLinks(d);
    Object* sobj = RP(src)->Object;
    Object* tobj = RP(dst)->Object;
    const RefBlock* rb = RP(dst)->RefBlock;
    if (!rb)
        return false;
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        fail(__LINE__, "参照テーブルが省略されている");
    auto reaches_from_d = [&](ILNode* operand, Object* o) {
        return operand && RP(operand)->Object == o && definition_of(operand) == d;
    };
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        ILNode* t = RP(r)->TrueRefPoint ? RP(r)->TrueRefPoint : r;
        ILNode* ts = stmtOfNode(t);
        if (!ts || ts == s || ts == stmtOfNode(d) || !isStmtBeforeInBlock(dstmt, t) || !isStmtBeforeInBlock(t, s))
            continue;
        const int32_t kind = RP_Kind(RP(r));
        if (kind == REF_DEFINE) {
            ILNode* cs = IL_ParentThroughLinks(t);
            if (!cs || IL_Op(cs, 1) != t || !reaches_from_d(copy_operand(cs), sobj))
                return false;
            continue;
        }
        if (kind != REF_USE)
            return false;
        ILNode* d3 = definition_of(t);
        if (!d3)
            return false;
        ILNode* d3s = IL_ParentThroughLinks(d3);
        if (!isStmtBeforeInBlock(d3s, dstmt)) {
            /* dst was copied from src after D */
            ILNode* o = copy_operand(d3s);
            if (!o || RP(o)->Object != sobj || checkDefineUseExist(src, d3s, t, 1) || !reaches_from_d(o, sobj))
                return false;
            continue;
        }
        /* D copied dst's value into src, and neither changed since */
        ILNode* o = copy_operand(dstmt);
        if (!o || RP(o)->Object != tobj || definition_of(o) != d3 || checkDefineUseExist(src, dstmt, t, 1))
            return false;
    }
    return true;
}

/* The references of Object o in the statements of the block from head
 * `from` to head `to`, both included. */
std::vector<ILNode*> refs_between(Object* o, ILNode* from, ILNode* to)
{
    std::vector<ILNode*> v;
    for (ILNode* h = from; h; h = IL_NextElement(h)) {
        any_ref_leaf(IL_Op(h, 1), [&](ILNode* n) {
            if (RP(n) && RP(n)->Object == o)
                v.push_back(n);
            return false;
        });
        if (h == to)
            break;
    }
    return v;
}

/* A use of the statement's own destination in its source, or null. */
ILNode* own_use(ILNode* stmt)
{
    const ILNode* dst = IL_Op(stmt, 1);
    std::vector<ILNode*> uses = refs_between(RP(dst)->Object, IL_GetStmtHead(stmt), IL_GetStmtHead(stmt));
    for (ILNode* u : uses)
        if (u != dst)
            return u;
    return nullptr;
}

/* The operand-swap form: the copy S (dst := src) of D2, src := src op b,
 * an in-place commutative operation whose value only S reads, with b dead
 * after it.  With the operands swapped the operation updates b, which a
 * chain of in-place statements from a plain definition of b computed; that
 * chain then computes into dst instead, D2 becomes dst := dst op src (the
 * operands exchanged, so that the destination stays the first), and S
 * goes.  The chain's values are read only inside it, and dst is referenced
 * nowhere from the chain's start to S. */
int32_t swap_operands(ILNode* s, ILNode* d2, ILNode* dst, ILNode* src)
{
    BBlock* const at = IL_GetBBlockOfNode(s);
    ILNode* d2s = IL_ParentThroughLinks(d2);
    if (!d2s || IL_Kind(d2s) != IL_LIL_ASSIGN || IL_Op(d2s, 1) != d2)
        return 0;
    ILNode* opn = IL_Op(d2s, 2);
    switch (IL_Kind(opn)) {
    case IL_AND:
    case IL_EXCLUSIVE_OR:
    case IL_OR:
        break;
    case IL_INT_ADD:
        if (IL_Word32(opn, 3) & 0xC0) /* the carry and overflow forms read or write T */
            return 0;
        break;
    default:
        return 0;
    }
    ILNode* a = IL_Op(opn, 1);
    ILNode* b = IL_Op(opn, 2);
    if (!a || !b || IL_Kind(a) != IL_OPT_REG || IL_Kind(b) != IL_OPT_REG || !isRefPoint(a) || !isRefPoint(b))
        return 0;
    if (RP(a)->Object != RP(d2)->Object)
        std::swap(a, b);
    Object* bobj = RP(b)->Object;
    if (RP(a)->Object != RP(d2)->Object || bobj == RP(d2)->Object || !free_general(b) || !free_general(dst) ||
        RP(b)->Object == RP(dst)->Object || RP_Kind(RP(b)) != REF_USE)
        return 0;
    /* D2's value goes to S only, and it reads src itself */
    for (const Dependence* dep = RP(d2)->DependenceList; dep; dep = dep->Next) {
        const bool certain = (dep->DependFlagWord & DF_IsCertain) != 0;
        if (Dep_Kind(dep) == FLOW_DEPENDENCE && certain && dep->OppositeSide == src)
            continue;
        if (Dep_Kind(dep) == REVERSE_ANTI_DEPENDENCE && certain && dep->OppositeSide == a)
            continue;
        return 0;
    }
    if (!isStmtBeforeInBlock(d2s, s) || checkDefineUseExist(dst, d2s, s, 0) || checkDefineUseExist(b, d2s, s, 0) ||
        !isObjectDeadAfterNode(bobj, b))
        return 0;
    /* back along b's in-place statements to its plain definition */
    ILNode* use = b;
    ILNode* start = nullptr;
    for (int guard = 0; guard < 64; ++guard) {
        ILNode* d = getUniqDefineRefPointInBB(use);
        if (!d || !normal_define(d) || !free_general(d))
            return 0;
        ILNode* ds = IL_ParentThroughLinks(d);
        ILNode* next = own_use(ds);
        if (!next) {
            start = d;
            break;
        }
        use = next;
    }
    ILNode* from = start ? IL_GetStmtHead(start) : nullptr;
    if (!from || checkDefineUseExist(dst, start, s, 0))
        return 0;
    /* every reference of b from the chain's start to D2 is renamed: it
     * must be a plain whole-register reference of a plain statement, and
     * no call may lie in between */
    std::vector<ILNode*> refs = refs_between(bobj, from, IL_GetStmtHead(d2s));
    for (ILNode* h = from;; h = IL_NextElement(h)) {
        const ILNode* st = IL_Op(h, 1);
        if (!st || IL_Kind(st) != IL_LIL_ASSIGN || LoptSummarize(st, true).call || LoptSummarize(st, true).opaque)
            return 0;
        if (h == IL_GetStmtHead(d2s))
            break;
    }
    for (ILNode* r : refs) {
        if (!free_general(r) || (r != start && r != b && RP_Kind(RP(r)) == REF_USE && !normal_use(r)) ||
            isCombineStmt(r))
            return 0;
        if (RP_Kind(RP(r)) != REF_USE && RP_Kind(RP(r)) != REF_DEFINE)
            return 0;
        /* a value of the chain is read inside it only */
        if (RP_Kind(RP(r)) == REF_DEFINE)
            for (const Dependence* dep = RP(r)->DependenceList; dep; dep = dep->Next)
                if (Dep_Kind(dep) == FLOW_DEPENDENCE &&
                    (!(dep->DependFlagWord & DF_IsCertain) || std::find(refs.begin(), refs.end(), dep->OppositeSide) == refs.end()))
                    return 0;
    }
    /* the rewrite: D2 is dst := dst op src, the chain computes into dst */
    Object* sobj = RP(src)->Object;
    Object* tobj = RP(dst)->Object;
    const int32_t reg = Lil_OptRegNo(dst);
    const int32_t part = Lil_OptRegPart(dst);
    extractCopyStmtFromList();
    std::vector<ILNode*> stmts;
    for (ILNode* h = from;; h = IL_NextElement(h)) {
        stmts.push_back(IL_Op(h, 1));
        if (h == IL_GetStmtHead(d2s))
            break;
    }
    for (ILNode* st : stmts)
        registerTreeToReanalyze(st);
    registerTreeToReanalyze(s);
    for (ILNode* r : refs)
        to_register(r, RP_Kind(RP(r)) == REF_DEFINE, reg, part);
    to_register(d2, true, reg, part);
    /* the two-address form keeps its destination as the first operand:
     * dst := dst op src */
    if (IL_Op(opn, 1) == a) {
        ILNode* second = IL_Op(opn, 2);
        IL_SetOp(opn, 1, second);
        IL_SetOp(opn, 2, a);
    }
    BBlock_DeleteStmt(IL_GetStmtHead(s), 1);
    RegisterObjectToReanalyze(bobj);
    reanalyze_now(sobj, tobj, at);
    return 1;
}

/* The chain of in-place statements whose last one, d, defines the copy's
 * source: src := X; src := src op y1; ... src := src op yk (d).  Answers
 * the chain's definitions from the plain one on, or nothing when a step
 * back ends at no plain definition of the block. */
std::vector<ILNode*> in_place_chain(ILNode* d)
{
    std::vector<ILNode*> chain{d};
    for (int guard = 0; guard < 64; ++guard) {
        ILNode* stmt = IL_ParentThroughLinks(chain.front());
        if (!self_referencing(stmt))
            return chain;
        ILNode* prev = nullptr;
        for (ILNode* u : refs_between(RP(chain.front())->Object, IL_GetStmtHead(stmt), IL_GetStmtHead(stmt))) {
            if (u == chain.front())
                continue;
            ILNode* p = getUniqDefineRefPointInBB(u);
            if (!p || (prev && p != prev))
                return {};
            prev = p;
        }
        if (!prev || !normal_define(prev) || !free_general(prev) || !isStmtBeforeInBlock(IL_ParentThroughLinks(prev), stmt))
            return {};
        chain.insert(chain.begin(), prev);
    }
    return {};
}

/* The copy S (dst := src) of a value that a chain of in-place statements
 * computed: the whole chain computes into dst, every read of its values
 * reads dst, and S goes.  dst is referenced nowhere from the chain's start
 * to S, each value of the chain is read in the block only and by no other
 * in-place statement, and a read after S sees no other value of dst. */
int32_t rewrite_chain(ILNode* s, ILNode* d, ILNode* dst, ILNode* src)
{
    BBlock* const at = IL_GetBBlockOfNode(s);
    const std::vector<ILNode*> chain = in_place_chain(d);
    if (chain.empty())
        return 0;
    ILNode* start = IL_ParentThroughLinks(chain.front());
    if (!isStmtBeforeInBlock(start, s) || checkDefineUseExist(dst, start, s, 0))
        return 0;
    std::vector<ILNode*> chain_stmts;
    for (ILNode* c : chain)
        chain_stmts.push_back(IL_ParentThroughLinks(c));
    for (ILNode* h = IL_GetStmtHead(start); h && h != IL_GetStmtHead(s); h = IL_NextElement(h)) {
        const ILNode* st = IL_Op(h, 1);
        if (!st)
            continue;
        const LoptRefs r = LoptSummarize(st, true);
        if (r.call || r.opaque)
            return 0;
    }
    Object* sobj = RP(src)->Object;
    if (Obj_Is(sobj, OF_IsInvalid))
        Reanalyze_Object_Now(sobj);
    if (sobj->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    std::vector<ILNode*> uses;
    for (ILNode* c : chain) {
        ILNode* cs = IL_ParentThroughLinks(c);
        for (Dependence* dep = RP(c)->DependenceList; dep; dep = dep->Next) {
            switch (Dep_Kind(dep)) {
            case FLOW_DEPENDENCE: {
                ILNode* u = dep->OppositeSide;
                if (!(dep->DependFlagWord & DF_IsCertain) || !u || IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(c) ||
                    !IL_IsLilRefLeaf(u) || !normal_use(u) || !isStmtBeforeInBlock(cs, u) || !free_general(u))
                    return 0;
                ILNode* ustmt = stmtOfNode(u);
                const bool in_chain =
                    std::find(chain_stmts.begin(), chain_stmts.end(), IL_ParentThroughLinks(u)) != chain_stmts.end() ||
                    std::find(chain_stmts.begin(), chain_stmts.end(), ustmt) != chain_stmts.end();
                if (!in_chain && overwritten_operand(u))
                    return 0;
                if (ustmt == s && u != src)
                    return 0;
                if (ustmt != s && isStmtBeforeInBlock(s, u) && checkDefineUseExist(dst, s, u, 1))
                    return 0;
                ILNode* reaching = nullptr;
                if (!Get_Flow_Dep_Chain(u, &reaching) || reaching != c)
                    return 0;
                if (u != src)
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
    }
    Object* tobj = RP(dst)->Object;
    const int32_t reg = Lil_OptRegNo(dst);
    const int32_t part = Lil_OptRegPart(dst);
    extractCopyStmtFromList();
    for (ILNode* st : chain_stmts)
        registerTreeToReanalyze(st);
    for (ILNode* u : uses)
        registerTreeToReanalyze(stmtOfNode(u));
    registerTreeToReanalyze(s);
    for (ILNode* u : uses)
        to_register(u, false, reg, part);
    BBlock_DeleteStmt(s, 1);
    for (ILNode* c : chain)
        to_register(c, true, reg, part);
    reanalyze_now(sobj, tobj, at);
    return 1;
}

/* The copy S: dst := src. 1 when it was deleted or rewritten. */
int32_t delete_copy(ILNode* s, bool revise_in_block)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "deleteCopyInstruction: node null.");
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
        return 0;
    const int32_t op = IL_Kind(IL_Op(s, 2));
    if (op == IL_SPECIAL_COPY) {
        addCopyStmt(s);
        return 0;
    }
    if (op != IL_INT_COPY && op != IL_FLOAT_COPY)
        return 0;
    BBlock* const at = IL_GetBBlockOfNode(s);
    settle_for(at);
    addCopyStmt(s);
    ILNode* dst = IL_Op(s, 1);
    ILNode* src = IL_Op(IL_Op(s, 2), 1);
    if (!dst || !src || !IL_IsLilRefLeaf(dst) || !isRefPoint(dst) || !free_general(dst))
        return 0;
    if (opt_lopt_delete_stmt_with_no_dependence && hasNoDependence(dst)) {
        Object* o = RP(dst)->Object;
        extractCopyStmtFromList();
        registerTreeToReanalyze(s);
        BBlock_DeleteStmt(s, 1);
        reanalyze_now(o, nullptr, at);
        return 1;
    }
    if (!IL_IsLilRefLeaf(src) || !isRefPoint(src) || RP_Is(RP(src), RF_HasDependenceFromOutside) ||
        RP_Kind(RP(src)) != REF_USE)
        return 0;
    if (!free_general(src)) {
        /* a value loaded into R0 by a short displacement form */
        if (!opt_lopt_aggressive_local_copy_propagation_by_change_load || IL_Kind(src) != IL_OPT_REG ||
            Lil_OptRegNo(src) != REG_R0 || Lil_OptRegNo(dst) == REG_R0)
            return 0;
        ILNode* d = getUniqDefineRefPointInBB(src);
        return d && normal_define(d) ? change_load(s, d, dst, src) : 0;
    }
    if (isCalleeSavedRegUsed(Lil_OptRegNo(src)))
        return 0;
    if (revise_in_block && Lil_OptRegNo(dst) == REG_R0)
        return 0;
    if (Lil_OptRegNo(dst) == Lil_OptRegNo(src))
        return 0;
    ILNode* d = getUniqDefineRefPointInBB(src);
    if (!d || !normal_define(d) || !free_general(d))
        return 0;
    ILNode* dstmt = IL_ParentThroughLinks(d);
    if (self_referencing(dstmt)) {
        if (opt_lopt_aggressive_local_copy_propagation_over_self_ref_stmt && isStmtBeforeInBlock(dstmt, s) &&
            rewrite_chain(s, d, dst, src))
            return 1;
        if (opt_lopt_aggressive_local_copy_propagation_by_swap_operand && isStmtBeforeInBlock(dstmt, s))
            return swap_operands(s, d, dst, src);
        return 0;
    }
    if (!isStmtBeforeInBlock(dstmt, s))
        return 0;
    /* dst in the way: with the eager form, where it holds D's value only */
    if (checkDefineUseExist(dst, dstmt, s, 0) &&
        !(opt_lopt_aggressive_local_copy_propagation_over_self_ref_eagerly && eager_scan(d, dst, src, s)))
        return 0;
    Object* dobj = RP(d)->Object;
    if (Obj_Is(dobj, OF_IsInvalid))
        Reanalyze_Object_Now(dobj);
    if (dobj->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    std::vector<ILNode*> uses;
    for (Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next) {
        switch (Dep_Kind(dep)) {
        case FLOW_DEPENDENCE: {
            ILNode* u = dep->OppositeSide;
            if (!(dep->DependFlagWord & DF_IsCertain) || !u || IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(d) ||
                !IL_IsLilRefLeaf(u) || !normal_use(u) || !isStmtBeforeInBlock(dstmt, u) || overwritten_operand(u) ||
                !free_general(u))
                return 0;
            if (u != src && isStmtBeforeInBlock(s, u) && checkDefineUseExist(dst, s, u, 1))
                return 0;
            /* a use in the copy's own statement other than src */
            if (stmtOfNode(u) == s && u != src)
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
    /* every use of D's value is taken: a use reached also by another
     * definition keeps its register */
    for (ILNode* u : uses) {
        ILNode* reaching = nullptr;
        if (!Get_Flow_Dep_Chain(u, &reaching) || reaching != d)
            return 0;
    }
    Object* sobj = RP(src)->Object;
    Object* tobj = RP(dst)->Object;
    const int32_t reg = Lil_OptRegNo(dst);
    const int32_t part = Lil_OptRegPart(dst);
    const TypePair dtype = IL_GetNodeType(dst);
    extractCopyStmtFromList();
    /* the new definition of dst takes D's place */
    ILNode* ndef = Make_Ref_Node_Of_Register(1, reg, part);
    IL_SetNodeType(ndef, dtype.Attribute, dtype.TypeCode);
    for (ILNode* u : uses) {
        if (stmtOfNode(u) == s)
            continue;
        to_register(u, false, reg, part);
    }
    registerTreeToReanalyze(s);
    BBlock_DeleteStmt(s, 1);
    IL_SwapNodes(d, ndef);
    IL_FreeTree(IL_DetachNode(d));
    Register_RefPoints_Of_Tree(ndef);
    reanalyze_now(sobj, tobj, at);
    return 1;
}

bool has_revise_immediate(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_IMMEDIATE)
        return Lil_GetField(n, LF_NeedRevise) != 0;
    return IL_AnyChild(n, has_revise_immediate);
}

/* The copy statements a pass visited, in visiting order, for the deletion
 * of the copies of a register into itself at its end; a statement is on it
 * once.  It lives for one run of the pass. */
std::vector<ILNode*>* g_copy_stmts = nullptr;

} // namespace

void beginCopyStmtList(void)
{
    delete g_copy_stmts;
    g_copy_stmts = new std::vector<ILNode*>;
}

void endCopyStmtList(void)
{
    delete g_copy_stmts;
    g_copy_stmts = nullptr;
}

int32_t addCopyStmt(ILNode* s)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "addCopyStmt: assign_node null.");
    if (!g_copy_stmts)
        return 0;
    if (std::find(g_copy_stmts->begin(), g_copy_stmts->end(), s) == g_copy_stmts->end())
        g_copy_stmts->push_back(s);
    return 1;
}

void extractCopyStmtFromList(void)
{
    if (!g_copy_stmts || g_copy_stmts->empty())
        fail(__LINE__, LOPT_EXCUSE "extractCopyStmtFromList:can not extract.");
    g_copy_stmts->pop_back();
}

int32_t isSameRegisterCopy(const ILNode* s)
{
    if (!s)
        fail(__LINE__, LOPT_EXCUSE "isSameRegisterCopy:node is null.");
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
        return false;
    const int32_t op = IL_Kind(IL_Op(s, 2));
    if (op == IL_LIL_DSP) {
        /* a copy between DSP data registers whose flags nothing reads (an
         * accumulator into itself keeps its guard too) */
        ILNode *d = nullptr, *a = nullptr, *c = nullptr;
        return isDspCopyStmt(const_cast<ILNode*>(s), &d, &a, &c) && Lil_OptRegNo(d) == Lil_OptRegNo(a) &&
               Lil_OptRegPart(d) == Lil_OptRegPart(a) && replaceDspOperandInStmt(a, d);
    }
    if (op != IL_INT_COPY && op != IL_FLOAT_COPY && op != IL_SPECIAL_COPY)
        return false;
    ILNode* dst = IL_Op(s, 1);
    if (dst && IL_Kind(dst) == IL_PAIR)
        dst = IL_Op(dst, 1);
    ILNode* src = IL_Op(IL_Op(s, 2), 1);
    if (!dst || !src || !IL_IsLilRefLeaf(dst) || !IL_IsLilRefLeaf(src) || !isRefPoint(dst) || !isRefPoint(src))
        return false;
    if (!free_general(dst) &&
        !(IL_Kind(dst) == IL_OPT_REG && Lil_OptRegNo(dst) == REG_R0 && !LoptHasHiddenReferences(dst)))
        return false;
    return Lil_OptRegPart(dst) == Lil_OptRegPart(src) && Lil_OptRegNo(dst) == Lil_OptRegNo(src) &&
           Lil_OptRegNo(dst) != 0;
}

void deleteSameRegisterCopies(void)
{
    if (!g_copy_stmts)
        return;
    const std::vector<ILNode*> list = *g_copy_stmts;
    bool deleted = false;
    for (ILNode* s : list) {
        if (!IL_GetStmtHead(s) || !isSameRegisterCopy(s))
            continue;
        g_copy_stmts->erase(std::find(g_copy_stmts->begin(), g_copy_stmts->end(), s));
        registerTreeToReanalyze(s);
        BBlock_DeleteStmt(s, 1);
        deleted = true;
    }
    if (deleted)
        Reanalyze_Registered_Objects();
}

void LoptAggressiveCopyPropagationOnRefs(void)
{
    beginCopyStmtList();
    Waiting waiting;
    waiting.chain_is_ours = Dflow_ReanalyzeChainHead() == nullptr;
    g_waiting = &waiting;
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        const bool revise = has_revise_immediate(b->Stmt);
        for (ILNode* h = IL_ListLast(b->Stmt); h;) {
            ILNode* prev = IL_PrevElement(h);
            if (IL_Op(h, 1))
                delete_copy(IL_Op(h, 1), revise);
            h = prev;
            if (!b->Stmt)
                break;
        }
    }
    if (!waiting.objects.empty())
        settle();
    g_waiting = nullptr;
    deleteSameRegisterCopies();
    endCopyStmtList();
}
