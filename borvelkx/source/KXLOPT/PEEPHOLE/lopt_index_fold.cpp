/*
 * Index-register folding after allocation: R0 := #k feeding only the index of
 * a load or store @(R0,Rn) becomes the displacement of @(k,Rn) when k fits
 * the scaled 4-bit form (4-byte accesses; with the second pass also bytes
 * and words, whose displacement forms move the data through R0, and on the
 * KX-M models the 12-bit form).  The constant must be a plain number (no
 * frame or GBR offset) and no immediate still to be revised may lie between
 * the two statements, since a revised offset may need R0 itself.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_index_fold.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

constexpr int32_t REG_R0 = 1;

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

struct Match {
    ILNode* stmt = nullptr;  /* S0 */
    ILNode* access = nullptr; /* its LOAD or STORE */
    ILNode* index = nullptr;
    ILNode* def_stmt = nullptr; /* R0 := LOAD_CONSTANT(k) */
    ILNode* constant = nullptr;
    int32_t k = 0;
    int32_t size = 0;
    bool load = false;
};

/* The common match: S0 accesses memory with R0 as index, R0 set from a plain
 * constant in the block for this index alone. */
bool match(ILNode* s0, Match* m)
{
    if (!is_kind(s0, IL_LIL_ASSIGN))
        return false;
    ILNode* a = IL_Op(s0, 2);
    m->load = is_kind(a, IL_LOAD);
    if (!m->load) {
        a = IL_Op(s0, 1);
        if (!is_kind(a, IL_STORE))
            return false;
    }
    ILNode* index = IL_Op(a, 2);
    if (!index || !isOptRegWithRequiredNo(index, REG_R0) || !isFullRefPointLeaf(index))
        return false;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(index, &d) || !d || RP_Type(RP(d)) != TRUE_REF || !isFullRefPointLeaf(d))
        return false;
    ILNode* only = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(d, &only) || only != index)
        return false;
    ILNode* ds = IL_ParentThroughLinks(d);
    ILNode* dst = nullptr;
    ILNode* k = nullptr;
    if (!ds || IL_GetBBlockOfNode(ds) != IL_GetBBlockOfNode(s0) || !getLoadConstOfStmt(d, &dst, &k) || dst != d ||
        !isPlainLoadConstToR0(ds) || !isIntConstOrImmediate(k, &m->k))
        return false;
    if (!CflowIsStmtBefore(ds, s0) || hasReviseImmediateBetween(d, index))
        return false;
    m->stmt = s0;
    m->access = a;
    m->index = index;
    m->def_stmt = ds;
    m->constant = k;
    m->size = m->load ? Lil_GetField(a, LF_LoadByteSize) : Lil_GetField(a, LF_StoreByteSize);
    return m->size > 0;
}

bool scaled_fits(int32_t k, int32_t size, int32_t units) { return k >= 0 && k <= units * size && k % size == 0; }

/* The constant out of R0's statement into the index's place; R0's
 * statement goes. */
void fold(const Match& m)
{
    registerTreeToReanalyze(m.def_stmt);
    registerTreeToReanalyze(m.stmt);
    ILNode* k = m.constant;
    IL_DetachNode(k);
    if (IL_Kind(k) == IL_LIL_CONST) {
        ILNode* imm = makeImmediateFromLilConst(k);
        IL_FreeTree(k);
        k = imm;
    }
    IL_SwapNodes(m.index, k);
    IL_FreeTree(IL_DetachNode(m.index));
    BBlock_DeleteStmt(m.def_stmt, 1);
}

ILNode* r0_leaf(bool define, const ILNode* like)
{
    ILNode* n = Make_Ref_Node_Of_Register(define ? 1 : 0, REG_R0, DFLOW_WHOLE_REGISTER);
    const TypePair t = IL_GetNodeType(like);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

ILNode* copy_assign(ILNode* dst, ILNode* src, const ILNode* like)
{
    ILNode* c = IL_NewNode(IL_INT_COPY);
    const TypePair t = IL_GetNodeType(like);
    IL_SetNodeType(c, t.Attribute, t.TypeCode);
    IL_SetOp(c, 1, src);
    IL_SetParent(src, c);
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 1, dst);
    IL_SetParent(dst, a);
    IL_SetOp(a, 2, c);
    IL_SetParent(c, a);
    return a;
}

/* The byte and word displacement forms take their data in R0. */
void route_through_r0(const Match& m)
{
    BBlock* b = IL_GetBBlockOfNode(m.stmt);
    if (m.load) {
        ILNode* old = IL_Op(m.stmt, 1);
        ILNode* def = r0_leaf(true, old);
        IL_SwapNodes(old, def);
        IL_DetachNode(old);
        ILNode* c = copy_assign(old, r0_leaf(false, old), m.access);
        BBlock_InsertStmt(m.stmt, c, b, 0);
        Register_RefPoints_Of_Tree(c);
        registerTreeToReanalyze(c);
    } else {
        ILNode* old = IL_Op(m.stmt, 2);
        ILNode* use = r0_leaf(false, old);
        IL_SwapNodes(old, use);
        IL_DetachNode(old);
        ILNode* c = copy_assign(r0_leaf(true, old), old, m.access);
        BBlock_InsertStmt(m.stmt, c, b, 1);
        Register_RefPoints_Of_Tree(c);
        registerTreeToReanalyze(c);
    }
}

void finish(const Match& m)
{
    Register_RefPoints_Of_Tree(m.stmt);
    registerTreeToReanalyze(m.stmt);
    Reanalyze_Registered_Objects();
}

template <typename Rule> void walk(Rule rule)
{
    LoptScanRegLeaves();
    LoptForEachStmt(rule, true);
}

} // namespace

int32_t foldIndexConstant(ILNode* s0)
{
    Match m;
    if (!match(s0, &m) || Lil_TypeKind(m.access) != ATTR_KIND_INTEGER)
        return 0;
    if (m.size == 1 || m.size == 2 || !scaled_fits(m.k, m.size, 15))
        return 0;
    if (LoptHasHiddenReferences(m.index))
        return 0;
    fold(m);
    finish(m);
    return 1;
}

int32_t foldIndexConstantDisp12(ILNode* s0)
{
    Match m;
    if (!match(s0, &m) || LoptHasHiddenReferences(m.index))
        return 0;
    const int32_t kind = Lil_TypeKind(m.access);
    if (kind != ATTR_KIND_INTEGER && !(kind == ATTR_KIND_FLOAT && MD_CpuIs(MD_CPU_KXMFPU))) return 0;
    const bool disp12 = MD_CpuIsKxm();
    if (disp12) {
        if (!scaled_fits(m.k, m.size, 4095))
            return 0;
    } else {
        if (kind != ATTR_KIND_INTEGER || !scaled_fits(m.k, m.size, 15))
            return 0;
        if ((m.size == 1 || m.size == 2) && !isDeadAfterRefPoint(m.index))
            return 0;
    }
    fold(m);
    if (disp12)
        Lil_SetField(m.access, m.load ? LF_LoadIsDisp12 : LF_StoreIsDisp12, 1);
    else if (m.size == 1 || m.size == 2)
        route_through_r0(m);
    finish(m);
    return 1;
}

void LoptPatternMatchForIndexRegFolding(void) { walk(foldIndexConstant); }

void PatternMatchForIndexRegFoldingForDisp12(void) { walk(foldIndexConstantDisp12); }
