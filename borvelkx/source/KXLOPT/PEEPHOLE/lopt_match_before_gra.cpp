/*
 * Pattern match before global register allocation.
 *
 * A condition the lowering computed into the T bit is often taken out of it
 * (MOVT), reshaped (copies, XOR #1, NOT, ADD #-1 with NEG) and tested again
 * before a branch: the chain goes, and the branch tests the T bit the first
 * compare set, in the other sense when the chain inverted the value.  Each
 * link of the chain must be the only use of the value before it, in the
 * block, with nothing between that touches the T bit.
 *
 * Under lopt,pattern_match_for_add_of_sp_offset an address computed as the
 * stack pointer plus a frame offset and used by one load or store only
 * becomes that access's displacement from the stack pointer, when it fits
 * the 4-bit scaled form.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_before_gra.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t MAX_CHAIN = 10;

bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

/* The use of a chain value: its sole use, or the first operand of the TST
 * that tests it with itself. */
ILNode* chain_use(ILNode* c)
{
    if (ILNode* u = soleUseOf(c))
        return u;
    ILNode* u = nullptr;
    return RP(c) && RP_Kind(RP(c)) == REF_DEFINE && getUniqTstUseRefPoint(c, &u) ? u : nullptr;
}

bool int_value(const ILNode* n, int32_t v)
{
    int32_t k = 0;
    return n && (IL_Kind(n) == IL_IMMEDIATE || IL_Kind(n) == IL_LIL_CONST) && isIntConstOrImmediate(n, &k) && k == v;
}

enum class Op { none, copy, xor_one, add, sub, not_ };

struct Chain {
    std::vector<ILNode*> stmts; /* S0 up to and including the compare */
    ILNode* conditional = nullptr;
    ILNode* use = nullptr; /* the conditional's T operand */
    bool invert = true;
};

/* Steps 3 and 4: the chain from the value x that S0 took out of T. */
bool walk_chain(ILNode* x, bool pair_start, Chain* chain)
{
    bool seen_sub_one = false, negated = false;
    Op prev = Op::none;
    ILNode* c = x;
    for (int32_t step = 0; step < MAX_CHAIN; ++step) {
        if (!isFullRefPointLeaf(c))
            return false;
        ILNode* u = chain_use(c);
        if (!u || RP_Type(RP(u)) != TRUE_REF || hasTbitObstacleBetween(c, u) || !isFullRefPointLeaf(u) ||
            soleDefinitionOf(u) != c)
            return false;
        ILNode* s = stmtOfNode(u);
        if (!is_kind(s, IL_LIL_ASSIGN) || !IL_Op(s, 2))
            return false;
        ILNode* op = IL_Op(s, 2);
        ILNode* dst = IL_Op(s, 1);
        const int32_t k = IL_Kind(op);
        const bool first = IL_Op(op, 1) == u;
        chain->stmts.push_back(s);
        if (k == IL_INT_COPY && first) {
            c = dst;
            continue;
        }
        if (prev == Op::none && !negated && !pair_start && k == IL_EXCLUSIVE_OR && first && int_value(IL_Op(op, 2), 1)) {
            chain->invert = !chain->invert;
            prev = Op::xor_one;
            c = dst;
            continue;
        }
        if (k == IL_INT_COMP && first && isTbitRefPointLeaf(dst)) {
            const int32_t cond = Lil_GetField(op, LF_IntCompType);
            const ILNode* other = IL_Op(op, 2);
            const bool self = other && IL_IsLilRefLeaf(other) && isSameVariable(other, u);
            const bool tst = cond == COND_TST && (self || int_value(other, 1));
            const bool eq_one = cond == COND_EQ && int_value(other, 1);
            if (!tst && !eq_one)
                return false;
            /* step 4: the compare */
            if (seen_sub_one && !negated)
                return false;
            if (pair_start && prev == Op::none)
                return false;
            if (prev == Op::not_ && tst && self)
                return false;
            if (eq_one) {
                if (prev == Op::not_)
                    return false;
                chain->invert = !chain->invert;
            }
            ILNode* v = soleUseOf(dst);
            if (!v || RP_Type(RP(v)) != TRUE_REF || hasTbitObstacleBetween(dst, v) || soleDefinitionOf(v) != dst)
                return false;
            ILNode* cond_stmt = stmtOfNode(v);
            if (!is_kind(cond_stmt, IL_CONDITIONAL) || IL_Op(cond_stmt, 1) != v ||
                IL_GetBBlockOfNode(cond_stmt) != IL_GetBBlockOfNode(chain->stmts.front()))
                return false;
            chain->conditional = cond_stmt;
            chain->use = v;
            return true;
        }
        if (prev == Op::none && !negated && !pair_start && k == IL_INT_ADD && first &&
            isPlainImmediateOf(IL_Op(op, 2), -1)) {
            chain->invert = false;
            seen_sub_one = true;
            prev = Op::add;
            c = dst;
            continue;
        }
        if (opt_lopt_pattern_match_for_1bit_tst_extended && prev == Op::none && !negated && pair_start &&
            k == IL_INT_ADD && first && isPlainImmediateOf(IL_Op(op, 2), 1)) {
            chain->invert = false;
            negated = true;
            prev = Op::add;
            c = dst;
            continue;
        }
        if (seen_sub_one && !negated && !pair_start && prev == Op::add && k == IL_INT_SUB && IL_Op(op, 2) == u &&
            isPlainImmediateOf(IL_Op(op, 1), 0)) {
            negated = true;
            prev = Op::sub;
            c = dst;
            continue;
        }
        if ((prev == Op::sub || prev == Op::xor_one ||
             (opt_lopt_pattern_match_for_1bit_tst_extended && prev == Op::add && !seen_sub_one)) &&
            k == IL_NOT && first) {
            chain->invert = !chain->invert;
            negated = true;
            prev = Op::not_;
            c = dst;
            continue;
        }
        return false;
    }
    return false;
}

} // namespace

/* The MOVT S0 starts a chain that ends in the compare a branch tests. */
int32_t collapseTbitTestChain(ILNode* s0, ILNode** next)
{
    ILNode* h = IL_GetStmtHead(s0);
    *next = h && IL_NextElement(h) ? IL_Op(IL_NextElement(h), 1) : nullptr;
    if (!is_kind(s0, IL_LIL_ASSIGN) || !is_kind(IL_Op(s0, 2), IL_SPECIAL_COPY))
        return 0;
    ILNode* t0 = IL_Op(IL_Op(s0, 2), 1);
    if (!isTbitRefPointLeaf(t0))
        return 0;
    ILNode* dst = IL_Op(s0, 1);
    ILNode* x = nullptr;
    bool pair_start = false;
    if (dst && isRefPointLeaf(dst)) {
        x = dst;
    } else if (opt_lopt_pattern_match_for_1bit_tst_extended && is_kind(dst, IL_PAIR) && IL_ListLength(dst) == 2) {
        ILNode* a = IL_ListFirst(dst);
        ILNode* b = IL_NextElement(a);
        if (!a || !IL_IsLilRefLeaf(a) || !isTbitRefPointLeaf(b) || !isFullRefPointLeaf(b) ||
            RP_Is(RP(b), RF_HasDependenceToOutside) || RP(b)->DependenceList)
            return 0;
        x = a;
        pair_start = true;
    } else {
        return 0;
    }
    ILNode* d = soleDefinitionOf(t0);
    if (!d || hasTbitObstacleBetween(d, t0) || !isFullRefPointLeaf(d))
        return 0;
    Chain chain;
    chain.stmts.push_back(s0);
    if (!walk_chain(x, pair_start, &chain))
        return 0;

    /* the rewrite: t0 is what the branch tests */
    IL_DetachNode(t0);
    for (ILNode* s : chain.stmts) {
        if (!IL_GetStmtHead(s))
            fail(__LINE__, "到達使用が唯一でない");
        registerTreeToReanalyze(s);
        BBlock_DeleteStmt(s, 1);
    }
    ILNode* v = chain.use;
    registerRefPointToReanalyze(v);
    IL_SwapNodes(v, t0);
    IL_FreeTree(IL_DetachNode(v));
    Register_RefPoints_Of_Tree(t0);
    registerTreeToReanalyze(chain.conditional);
    if (chain.invert)
        Lil_SetField(chain.conditional, LF_IsBranchFalse, Lil_GetField(chain.conditional, LF_IsBranchFalse) ^ 1);
    Reanalyze_Registered_Objects();
    ILNode* ch = IL_GetStmtHead(chain.conditional);
    *next = ch && IL_NextElement(ch) ? IL_Op(IL_NextElement(ch), 1) : nullptr;
    return 1;
}

/* d := sp + c, an address in the frame. */
int32_t isStackOffsetAdd(const ILNode* s)
{
    if (!is_kind(s, IL_LIL_ASSIGN) || !is_kind(IL_Op(s, 2), IL_INT_ADD))
        return 0;
    const ILNode* d = IL_Op(s, 1);
    const ILNode* sp = IL_Op(IL_Op(s, 2), 1);
    const ILNode* c = IL_Op(IL_Op(s, 2), 2);
    if (!sp || !isRefPointLeaf(sp) || !isStackPointerReg(getRegNoOfLilLeaf(sp)))
        return 0;
    if (!d || !isRefPointLeaf(d) || isStackPointerReg(getRegNoOfLilLeaf(d)) || isSameVariable(d, sp))
        return 0;
    return c && (IL_Kind(c) == IL_LIL_CONST || IL_Kind(c) == IL_IMMEDIATE) ? 1 : 0;
}

int32_t foldStackOffsetIntoAccess(ILNode* s, ILNode** next)
{
    ILNode* h = IL_GetStmtHead(s);
    *next = h && IL_NextElement(h) ? IL_Op(IL_NextElement(h), 1) : nullptr;
    ILNode* d = IL_Op(s, 1);
    ILNode* add = IL_Op(s, 2);
    ILNode* sp = IL_Op(add, 1);
    ILNode* c = IL_Op(add, 2);
    Object* o = RP(d)->Object;
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
    ILNode* u = nullptr;
    ILNode* back = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(d, &u) || !u || !Get_Flow_Dep_Chain(u, &back) || back != d)
        return 0;
    /* an offset that is no frame offset, or not a number, is no frame
     * address: left alone */
    int32_t cv = 0;
    if (!isIntConstOrImmediate(c, &cv))
        return 0;
    const bool sp_offset = IL_Kind(c) == IL_LIL_CONST ? Lil_GetField(c, LF_LilConstIsOffsetFromSP) != 0
                                                      : Lil_GetField(c, LF_ImmediateIsOffsetFromSP) != 0;
    if (!sp_offset)
        return 0;
    if (IL_GetBBlockOfNode(u) != IL_GetBBlockOfNode(s) || !CflowIsStmtBefore(s, u) || !isRefPointLeaf(u) ||
        RP_Type(RP(u)) != TRUE_REF)
        return 0;
    ILNode* m = Dflow_ParentAboveLinks(u);
    if (!m || (IL_Kind(m) != IL_LOAD && IL_Kind(m) != IL_STORE) || IL_Op(m, 1) != u)
        return 0;
    ILNode* disp = IL_Op(m, 2);
    int32_t c2 = 0;
    if (!disp || !isIntConstOrImmediate(disp, &c2) || c2 == 0)
        return 0;
    const int32_t size = IL_Kind(m) == IL_LOAD ? Lil_GetField(m, LF_LoadByteSize) : Lil_GetField(m, LF_StoreByteSize);
    if (size <= 0)
        return 0;
    const int64_t v = (int64_t)current_function->MaxSP + c2 + cv;
    if (v < 0 || v > 15 * (int64_t)size || v % size != 0)
        return 0;
    if (isR0Leaf(d) && hasReviseImmediateBetween(d, u))
        return 0;
    const int32_t rc = IL_Kind(c) == IL_IMMEDIATE ? Lil_GetField(c, LF_NeedRevise) : 0;
    const int32_t r2 = IL_Kind(disp) == IL_IMMEDIATE ? Lil_GetField(disp, LF_NeedRevise) : 0;
    if (rc && r2 && rc != r2)
        fail(__LINE__, "revise が矛盾している");
    ILNode* imm = makeIntImmediate((int32_t)v);
    if (rc || r2)
        Lil_SetField(imm, LF_NeedRevise, rc ? rc : r2);
    ILNode* stmt = stmtOfNode(m);
    registerTreeToReanalyze(s);
    registerTreeToReanalyze(stmt);
    IL_DetachNode(sp);
    IL_SwapNodes(u, sp);
    IL_FreeTree(IL_DetachNode(u));
    IL_SwapNodes(disp, imm);
    IL_FreeTree(IL_DetachNode(disp));
    BBlock_DeleteStmt(s, 1);
    Register_RefPoints_Of_Tree(stmt);
    registerTreeToReanalyze(stmt);
    Reanalyze_Registered_Objects();
    return 1;
}

void PatternMatchBeforeGRA(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        ILNode* first = IL_ListFirst(b->Stmt);
        for (ILNode* s = first ? IL_Op(first, 1) : nullptr; s;) {
            ILNode* next = nullptr;
            if (collapseTbitTestChain(s, &next)) {
                s = next;
                continue;
            }
            if (opt_lopt_pattern_match_for_add_of_sp_offset && isStackOffsetAdd(s))
                foldStackOffsetIntoAccess(s, &next);
            s = next;
            if (!b->Stmt)
                break;
        }
    }
}
