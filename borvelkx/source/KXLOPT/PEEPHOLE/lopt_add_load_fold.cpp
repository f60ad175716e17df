/*
 * Add/load folding before allocation: a := a + c, whose value only the
 * later loads, stores and small additions of the block read through a,
 * goes, and each of them takes c into its displacement or its addend
 * (a := a + 4; LOAD(a, 0); LOAD(a, 8) becomes LOAD(a, 4); LOAD(a, 12)).  A
 * displacement that fits the 4-bit scaled form must keep fitting, and an
 * addend must stay an 8-bit immediate.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_add_load_fold.h"
#include "KXLOPT/PEEPHOLE/lopt_indexed_base.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_XMTRX = 52;

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

/* A plain addition: no stack-pointer offset, no third operand. */
bool plain_add(const ILNode* n)
{
    return is_kind(n, IL_INT_ADD) && IL_Word32(n, LIL_WORD_INT_ADD_STACK_SIZE) == 0 && !IL_Op(n, 3);
}

bool unsigned_const(const ILNode* n, int64_t* v)
{
    uint64_t u = 0;
    if (!n || !getUnsignedConstOrImmediate(n, &u))
        return false;
    *v = (int64_t)u;
    return true;
}

struct Use {
    ILNode* leaf;     /* the use of d */
    ILNode* constant; /* its displacement or addend */
    int64_t value;    /* the constant's new value */
};

/* The use u of d, rewritable with the addend c folded in. */
bool foldable_use(ILNode* u, ILNode* d, ILNode* s0, int64_t c, Use* out)
{
    if (!u || !isRefPointLeaf(u) || RP_Type(RP(u)) != TRUE_REF)
        return false;
    ILNode* def = nullptr;
    if (!isRefPointOfKind3(u) || !Get_Flow_Dep_Chain(u, &def) || def != d)
        return false;
    ILNode* h = IL_GetStmtHead(u);
    ILNode* stmt = h ? IL_Op(h, 1) : nullptr;
    if (!stmt || IL_GetBBlockOfNode(h) != IL_GetBBlockOfNode(s0) || !CflowIsStmtBefore(s0, stmt) || isCombineStmt(u))
        return false;
    if (checkDefineUseExist(d, s0, stmt, 1))
        return false;
    ILNode* p = Dflow_ParentAboveLinks(u);
    /* only an immediate takes the new value in place: a changed literal
     * would need a pool entry of its own */
    if (p && (IL_Kind(p) == IL_LOAD || IL_Kind(p) == IL_STORE || IL_Kind(p) == IL_INT_ADD) &&
        !is_kind(IL_Op(p, 2), IL_IMMEDIATE))
        return false;
    int64_t c2 = 0;
    if (is_kind(p, IL_LOAD) || is_kind(p, IL_STORE)) {
        const bool load = IL_Kind(p) == IL_LOAD;
        if (IL_Op(p, 1) != u || !unsigned_const(IL_Op(p, 2), &c2))
            return false;
        if (load && ((IL_Word(p, 3) >> 12) & 0xF) != 0)
            return false;
        const int64_t size = load ? Lil_GetField(p, LF_LoadByteSize) : Lil_GetField(p, LF_StoreByteSize);
        const int64_t v = c2 + c;
        if (v < 0 || (c2 >= 0 && c2 <= 15 * size && v > 15 * size))
            return false;
        const ILNode* value = load ? IL_Op(stmt, 1) : IL_Op(stmt, 2);
        if (!value || IL_Kind(value) == IL_PAIR || getRegNoOfLilLeaf(value) == REG_XMTRX)
            return false;
        *out = {u, IL_Op(p, 2), v};
        return true;
    }
    if (plain_add(p) && IL_Op(p, 1) == u && unsigned_const(IL_Op(p, 2), &c2)) {
        const ILNode* dst = is_kind(stmt, IL_LIL_ASSIGN) ? IL_Op(stmt, 1) : nullptr;
        const int64_t v = (int64_t)(int32_t)c2 + c;
        if (!dst || !isRefPointLeaf(dst) || v < -128 || v > 127)
            return false;
        *out = {u, IL_Op(p, 2), v};
        return true;
    }
    return false;
}

} // namespace

int32_t foldAddIntoUses(ILNode* s0)
{
    if (!is_kind(s0, IL_LIL_ASSIGN) || !plain_add(IL_Op(s0, 2)))
        return 0;
    ILNode* add = IL_Op(s0, 2);
    ILNode* a = IL_Op(add, 1);
    ILNode* d = IL_Op(s0, 1);
    int64_t c = 0;
    if (!isRefPointLeaf(a) || !isDeadAfterRefPoint(a) || !unsigned_const(IL_Op(add, 2), &c))
        return 0;
    c = (int64_t)(int32_t)c; /* the addend of a 32-bit addition */
    if (!isRefPointLeaf(d) || !isRefPointOfKind3(d) || RP_Is(RP(d), RF_HasDependenceToOutside) || !isSameVariable(d, a))
        return 0;
    if (Dflow_IsSideEffectRef(d))
        fail(__LINE__, "ダミー変数には依存はない");
    std::vector<Use> uses;
    for (Dependence* dep = RP(d)->DependenceList; dep; dep = dep->Next) {
        if (Dep_Kind(dep) != FLOW_DEPENDENCE)
            continue;
        Use use{};
        if (!(dep->DependFlagWord & DF_IsCertain) || !foldable_use(dep->OppositeSide, d, s0, c, &use))
            return 0;
        uses.push_back(use);
    }
    if (uses.empty())
        return 0;
    for (const Use& u : uses) {
        ILNode* stmt = IL_Op(IL_GetStmtHead(u.leaf), 1);
        registerTreeToReanalyze(stmt);
        ILNode* copy = IL_CopyTreeAlt(a);
        IL_SwapNodes(u.leaf, copy);
        IL_FreeTree(IL_DetachNode(u.leaf));
        setConstantValue(u.constant, u.value);
        Register_RefPoints_Of_Tree(stmt);
        registerTreeToReanalyze(stmt);
    }
    registerTreeToReanalyze(s0);
    BBlock_DeleteStmt(s0, 1);
    Reanalyze_Registered_Objects();
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("ADDとLOAD(STORE)の畳み込み", "KXC", "09.04", "03.89", "00", "lopt", 1);
    return 1;
}

void AddLoadFolding(void)
{
    if (Lopt_AfterGRA)
        fail(__LINE__, "Alloc前でのみ呼び出し可能");
    LoptForEachStmt(foldAddIntoUses, true);
}
