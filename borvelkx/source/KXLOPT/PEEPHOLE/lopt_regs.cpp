/*
 * The general registers a LIL statement reads and writes after global
 * register allocation, for the passes that work on physical registers: their
 * leaves carry no reference points, so the registers themselves are followed.
 * Whatever the summary cannot see through (a combined statement, a
 * post-increment store, an unallocated reference bound to a register, a
 * statement kind it does not know) reads and writes every register; a call
 * writes every register (its clobbers, for the checks between statements) but
 * certainly only its result, and reads its arguments and the stack pointer.
 * Argument and return registers and the parameters of the entry are fixed:
 * the code forms tie them to their place.
 */
#include "KXLOPT/PEEPHOLE/lopt_regs.h"

#include <unordered_map>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_blocks.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

typedef LoptRegSet RegSet;
typedef LoptRefs Refs;
const RegSet ALL_GPR = LOPT_ALL_GPR;
bool is_gpr(int32_t r) { return LoptIsGpr(r); }
RegSet bit(int32_t r) { return LoptBit(r); }

bool is_ref_leaf_kind(int32_t kind)
{
    return kind == IL_LIL_OPT_ID || kind == IL_LIL_OPT_TEMP || kind == IL_OPT_REG || kind == IL_LIL_TEMP ||
           kind == IL_LIL_ID;
}

/* OPT_REG leaves are read as their registers in this summary */
bool g_opt_regs = false;

void scan_use(const ILNode* n, bool fixed, Refs& r);

void scan_children(const ILNode* n, bool fixed, Refs& r)
{
    if (!LoptForEachOperand(n, [&](const ILNode* c) { scan_use(c, fixed, r); }))
        r.opaque = true;
}

void scan_use(const ILNode* n, bool fixed, Refs& r)
{
    if (!n)
        return;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_OPT_REG && g_opt_regs) {
        const int32_t reg = Lil_OptRegNo(n);
        if (!is_gpr(reg))
            return;
        if (Lil_OptRegPart(n) != DFLOW_WHOLE_REGISTER) {
            r.opaque = true;
            return;
        }
        r.use |= bit(reg);
        if (fixed)
            r.fixed |= bit(reg);
        return;
    }
    if (kind == IL_REG) {
        const int32_t reg = lilGetNodeRegister(n);
        if (!is_gpr(reg))
            return;
        r.use |= bit(reg);
        if (fixed)
            r.fixed |= bit(reg);
        return;
    }
    if (IL_Shape(n) == IL_SHAPE_LEAF) {
        /* a temporary not yet given its register, or a variable bound to a
         * general register: not followed (before allocation every statement
         * on temporaries is opaque) */
        if (kind == IL_LIL_OPT_TEMP || kind == IL_OPT_REG || kind == IL_LIL_TEMP ||
            (is_ref_leaf_kind(kind) && is_gpr(lilGetNodeRegister(n))))
            r.opaque = true;
        return;
    }
    switch (kind) {
    case IL_LOAD:
    case IL_STORE:
        /* operand 3 names the memory, not a register */
        scan_use(IL_Op(n, 1), fixed, r);
        scan_use(IL_Op(n, 2), fixed, r);
        return;
    case IL_ARG_REG:
        scan_children(n, true, r);
        return;
    case IL_MACHINE_CALL:
        r.call = true;
        scan_use(IL_Op(n, 1), true, r);
        scan_use(IL_Op(n, 2), true, r);
        return;
    case IL_POSTSTORE:
    case IL_COMBINE:
    case IL_DEPOSIT:
    case IL_BITFIELD_PUT:
        r.opaque = true;
        return;
    default:
        scan_children(n, fixed, r);
        return;
    }
}

void scan_def(const ILNode* n, Refs& r)
{
    const int32_t kind = IL_Kind(n);
    if (kind == IL_OPT_REG && g_opt_regs) {
        const int32_t reg = Lil_OptRegNo(n);
        if (!is_gpr(reg))
            return;
        if (Lil_OptRegPart(n) != DFLOW_WHOLE_REGISTER) {
            r.opaque = true;
            return;
        }
        r.def |= bit(reg);
        r.kill |= bit(reg);
        return;
    }
    if (kind == IL_REG) {
        const int32_t reg = lilGetNodeRegister(n);
        if (!is_gpr(reg))
            return;
        r.def |= bit(reg);
        r.kill |= bit(reg);
        return;
    }
    if (kind == IL_PAIR) {
        scan_def(IL_Op(n, 1), r);
        scan_def(IL_Op(n, 2), r);
        return;
    }
    if (kind == IL_STORE) {
        scan_use(n, false, r);
        return;
    }
    r.opaque = true;
}

} // namespace

int32_t LoptRegOfLeaf(const ILNode* leaf, bool opt_regs)
{
    if (!leaf)
        return 0;
    if (IL_Kind(leaf) == IL_REG)
        return lilGetNodeRegister(leaf);
    if (opt_regs && IL_Kind(leaf) == IL_OPT_REG && Lil_OptRegPart(leaf) == DFLOW_WHOLE_REGISTER)
        return Lil_OptRegNo(leaf);
    return 0;
}

namespace {

/* The registers that hold global register variables: every callee reads and
 * writes them, and they are live where the function returns. */
LoptRegSet global_registers()
{
    LoptRegSet set = 0;
    for (int32_t r = KXREG_R0; r <= KXREG_R15; ++r)
        if (isCalleeSavedRegClaimed(r))
            set |= bit(r);
    return set;
}

} // namespace

LoptRefs LoptSummarize(const ILNode* stmt, bool opt_regs)
{
    g_opt_regs = opt_regs;
    Refs r;
    switch (IL_Kind(stmt)) {
    case IL_LIL_ASSIGN:
        scan_def(IL_Op(stmt, 1), r);
        scan_use(IL_Op(stmt, 2), false, r);
        break;
    case IL_LIL_RETURN:
        scan_children(stmt, true, r);
        /* read where no leaf names them: they cannot be renamed */
        r.use |= global_registers();
        r.fixed |= global_registers();
        break;
    case IL_ENTRY_INFO:
        for (ILNode* e = IL_ListFirst(stmt); e; e = IL_NextElement(e)) {
            scan_def(e, r);
            if (is_gpr(LoptRegOfLeaf(e, g_opt_regs)))
                r.fixed |= bit(LoptRegOfLeaf(e, g_opt_regs));
        }
        break;
    case IL_CONDITIONAL:
    case IL_GOTO:
        if (IL_Shape(stmt) != IL_SHAPE_LEAF)
            scan_children(stmt, false, r);
        break;
    default:
        r.opaque = true;
        break;
    }
    if (r.call) {
        /* its clobbers, and the stack pointer it reads */
        r.def |= ALL_GPR;
        r.use |= bit(KXREG_R15) | global_registers();
        r.fixed |= bit(KXREG_R0) | global_registers();
    }
    if (r.opaque) {
        r.use = r.def = r.fixed = ALL_GPR;
        r.kill = 0;
    }
    return r;
}

namespace {

void collect_leaves(ILNode* n, int32_t reg, bool opt_regs, std::vector<ILNode*>& into)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG) {
        if (LoptRegOfLeaf(n, opt_regs) == reg)
            into.push_back(n);
        return;
    }
    LoptForEachOperand(n, [&](ILNode* c) { collect_leaves(c, reg, opt_regs, into); });
}

} // namespace

void LoptRenameRegister(ILNode* tree, int32_t from, int32_t to, bool opt_regs)
{
    std::vector<ILNode*> leaves;
    collect_leaves(tree, from, opt_regs, leaves);
    for (ILNode* n : leaves) {
        if (IL_Kind(n) == IL_REG) {
            Lil_SetField(n, LF_RegNo, to);
            continue;
        }
        const RefPoint* old = RP(n);
        ILNode* nu = Make_Ref_Node_Of_Register(RP_IsDef(old) ? 1 : 0, to, DFLOW_WHOLE_REGISTER);
        RP_SetKind(RP(nu), RP_Kind(old));
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(nu, t.Attribute, t.TypeCode);
        registerRefPointToReanalyze(n);
        IL_SwapNodes(n, nu);
        IL_FreeTree(IL_DetachNode(n));
        Register_RefPoints_Of_Tree(nu);
        registerRefPointToReanalyze(nu);
    }
}

void LoptDeleteStatement(ILNode* head, bool opt_regs)
{
    if (opt_regs)
        registerTreeToReanalyze(LoptStmtOf(head));
    BBlock_DeleteStmt(head, 1);
}

std::vector<ILNode*> LoptHeadsOf(const BBlock* b)
{
    std::vector<ILNode*> v;
    if (b->Stmt)
        for (ILNode* s : IL_Stmts(b)) v.push_back(s);
    return v;
}

bool LoptHasRevisedImmediate(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_IMMEDIATE)
        return Lil_GetField(n, LF_NeedRevise) != 0 || Lil_GetField(n, LF_ImmediateIsOffsetFromSP) != 0;
    bool found = false;
    LoptForEachOperand(n, [&](const ILNode* e) { found = found || LoptHasRevisedImmediate(e); });
    return found;
}

bool LoptHoldsR0(const ILNode* stmt)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN || LoptHasRevisedImmediate(stmt))
        return false;
    const ILNode* d = IL_Op(stmt, 1);
    const ILNode* v = IL_Op(stmt, 2);
    switch (v ? IL_Kind(v) : 0) {
    case IL_REG:
    case IL_OPT_REG:
        /* a store of a register */
        return d && IL_Kind(d) == IL_STORE;
    case IL_SIGN_EXTEND:
    case IL_BITFIELD_GET:
        return true;
    case IL_INT_COPY:
    case IL_SPECIAL_COPY:
    case IL_LOAD:
    case IL_LOAD_CONSTANT:
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_NOT:
        return true;
    default:
        return false;
    }
}

namespace {

struct Memos {
    bool active = false;
    uint64_t next_gen = 1;
    std::unordered_map<const BBlock*, LoptBlockMemo> blocks;
} memos;

uint64_t fingerprint_of(const BBlock* b, bool opt_regs)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (ILNode* head : LoptHeadsOf(b)) {
        const ILNode* stmt = LoptStmtOf(head);
        const Refs r = LoptSummarize(stmt, opt_regs);
        mix((uint64_t)(uintptr_t)head);
        mix((uint64_t)(uintptr_t)stmt);
        mix(((uint64_t)r.use << 32) | r.def);
        mix(((uint64_t)r.kill << 32) | r.fixed | (r.opaque ? 1u << 30 : 0u) | (r.call ? 1u << 31 : 0u));
    }
    return h;
}

} // namespace

bool LoptInScope(const BBlock* b) { return !current_scope || Cflow_InScope(b, current_scope); }

LoptBlockMemo* LoptMemoOf(const BBlock* b, bool opt_regs)
{
    /* the prologue and epilogue blocks take each scope's register saves,
     * whichever scope they belong to: they keep no record */
    if (!memos.active || LoptInScope(b) || (b->Kind >= BB_FUNC_PRO && b->Kind <= BB_ENTRY_EPI))
        return nullptr;
    auto it = memos.blocks.find(b);
    if (it != memos.blocks.end() && it->second.refs != opt_regs) {
        memos.blocks.erase(it);
        it = memos.blocks.end();
    }
    if (it == memos.blocks.end()) {
        LoptBlockMemo m;
        m.gen = memos.next_gen++;
        m.refs = opt_regs;
        m.fingerprint = fingerprint_of(b, opt_regs);
        LoptBlocksRecordMade(b);
        return &memos.blocks.emplace(b, std::move(m)).first->second;
    }
    if (opt_dflow_test && fingerprint_of(b, opt_regs) != it->second.fingerprint)
        LOGICAL_ERROR(1, "a block outside the scope changed while the scope was optimized");
    return &it->second;
}

void LoptMemoChanged(const BBlock* b)
{
    memos.blocks.erase(b);
    LoptBlocksRecordChanged(b);
}

void LoptBeginScopeBlocks(void)
{
    if (first_scope)
        memos.blocks.clear();
    memos.active = current_scope != nullptr;
    LoptBlocksScopeBegins(current_scope, first_scope != 0);
}

void LoptEndScopeBlocks(void)
{
    /* while the table of blocks is the one of the scope before, no block
     * came or went: the scope's own records go, the others stay */
    static uint64_t table_at_last_end = 0;
    const LoptBlockTable* t = memos.active ? LoptBlocks() : nullptr;
    if (t && t->made == table_at_last_end) {
        for (int32_t i : LoptOwnBlocks())
            memos.blocks.erase(t->blocks[(size_t)i]);
        memos.active = false;
        LoptBlocksScopeEnds();
        return;
    }
    table_at_last_end = t ? t->made : 0;
    /* kept: the records of the blocks of the function's other scopes */
    std::unordered_map<const BBlock*, LoptBlockMemo> kept;
    if (current_scope && current_function)
        for (BBlock* b : IL_SequenceBlocks(current_function))
            if (!LoptInScope(b)) {
                const auto it = memos.blocks.find(b);
                if (it != memos.blocks.end())
                    kept.emplace(b, std::move(it->second));
            }
    memos.blocks.swap(kept);
    memos.active = false;
    LoptBlocksScopeEnds();
}
