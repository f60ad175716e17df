/*
 * Dead-code removal on reference points: an assignment whose value reaches no
 * use is deleted.  Each block is walked from its last statement to its first
 * with the T bit taken as live at the block's end; a dead assignment that
 * writes the T bit stays while a later statement may read it.
 */
#include "KXLOPT/REDUCE/classic.h"

#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "MD/register_table.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_R15 = 16, REG_SR_T = 17, REG_SR = 18, REG_FPSCR = 22;
constexpr int32_t STORAGE_ALIAS = 7; /* the symbol kind of an alias of another symbol */

/* The register a leaf names, 0 for none. */
int32_t register_of(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_OPT_REG:
    case IL_LIL_OPT_TEMP:
    case IL_LIL_OPT_ID:
        return Lil_OptRegNo(n);
    case IL_REG:
        return Lil_GetField(n, LF_RegNo);
    default:
        return 0;
    }
}

bool is_t_register(int32_t r) { return r == REG_SR_T || r == REG_SR; }

/* Walks the operands of a node; a shape with none to walk is a leaf, any
 * other shape is an impossible statement. */
template <typename F> void for_each_operand(const ILNode* n, F f)
{
    if (!IL_HasWalkableShape(n))
        fail(__LINE__, "オペランドの数が変");
    IL_ForEachChild(n, f);
}

struct TUse {
    bool reads = false;
    bool writes = false;
};

/* What an operation tree does to the T bit: the carry forms of additions and
 * subtractions read and write it, a shift that keeps its last bit and a
 * compare write it, a T or SR leaf reads it. */
void t_of_tree(const ILNode* n, TUse& t)
{
    if (!n)
        return;
    switch (IL_Kind(n)) {
    case IL_INT_ADD:
    case IL_INT_SUB:
        if (IL_Word32(n, 3) & 0x80)
            t.reads = true;
        if (IL_Word32(n, 3) & 0x40)
            t.writes = true;
        break;
    case IL_RIGHT_SHIFT:
        if (IL_Word32(n, 3) & 0x2)
            t.writes = true;
        break;
    case IL_INT_COMP:
        t.writes = true;
        break;
    default:
        if (IL_Shape(n) == IL_SHAPE_LEAF && is_t_register(register_of(n)))
            t.reads = true;
        break;
    }
    for_each_operand(n, [&](const ILNode* c) { t_of_tree(c, t); });
}

TUse t_of_statement(const ILNode* stmt)
{
    TUse t;
    switch (IL_Kind(stmt)) {
    case IL_LIL_ASSIGN: {
        t_of_tree(IL_Op(stmt, 2), t);
        const ILNode* dst = IL_Op(stmt, 1);
        if (dst && IL_Shape(dst) == IL_SHAPE_LEAF) {
            if (is_t_register(register_of(dst)))
                t.writes = true;
        } else if (dst) {
            /* a store's base and offset, or the leaves of a pair */
            TUse d;
            t_of_tree(dst, d);
            t.reads = t.reads || d.reads;
            t.writes = t.writes || d.writes;
        }
        return t;
    }
    case IL_COMBINE:
        for (const ILNode* e = IL_ListFirst(stmt); e; e = IL_NextElement(e)) {
            const TUse m = t_of_statement(e);
            t.reads = t.reads || m.reads;
            t.writes = t.writes || m.writes;
        }
        return t;
    default:
        /* a branch, a call, a return or anything else may read it */
        t.reads = true;
        t_of_tree(stmt, t);
        return t;
    }
}

/* The registers an assignment may never lose: the stack pointer, the status
 * and control registers, the DSP and repeat registers. */
/* A register that holds a global register variable is read by every caller
 * and callee as well. */
bool protected_register(int32_t r)
{
    return r == REG_R15 || r == REG_SR || r == REG_FPSCR || (r >= 53 && r <= 59) || (r >= 92 && r <= 95) ||
           (r >= 98 && r <= 102) || isCalleeSavedRegClaimed(r);
}

/* The symbol behind its alias links. */
const DictSymbol* resolved(const DictSymbol* s)
{
    for (int guard = 0; s && Sym_Kind(s) == STORAGE_ALIAS && s->BaseSymbol && guard < 1000; ++guard)
        s = s->BaseSymbol;
    return s;
}

/* A named variable not tied to a register, whose Object carries no mark and
 * whose symbol is a variable of its own (LoptIsOwnNamedVariable). */
bool candidate_variable(const ILNode* dst)
{
    if (Lil_OptRegNo(dst) != 0 || RP(dst)->Object->PhaseWord3 != -1)
        return false;
    return LoptIsOwnNamedVariable(dst);
}

/* With lopt,dead_code_removal_only_for_local_variable_inter_bb a global
 * Object's definition goes only when the Object's next reference in the
 * block defines it again. */
bool global_kept(const ILNode* dst)
{
    if (!opt_lopt_dead_code_removal_only_for_local_variable_inter_bb || !Obj_Is(RP(dst)->Object, OF_IsGlobalObject))
        return false;
    const ILNode* next = RP(dst)->NextRef;
    return !next || (RP_Kind(RP(next)) != REF_DEFINE && RP_Kind(RP(next)) != REF_DEFINE_AND_USE);
}

/* The destination is one whose definition the pass may take away. */
bool candidate_destination(const ILNode* dst)
{
    if (!dst || IL_Shape(dst) != IL_SHAPE_LEAF || !Dflow_IsRefNode(dst) || !RP(dst) || !RP(dst)->Object)
        return false;
    switch (IL_Kind(dst)) {
    case IL_LIL_OPT_TEMP:
        /* a temporary already tied to a register keeps its definition (its
         * register word also holds its marks and its part, which do not tie it) */
        return Lil_OptRegNo(dst) == 0;
    case IL_OPT_REG:
        /* a register a plain register leaf also names has references the
         * data flow does not see; a piece of a register is left alone */
        return !protected_register(Lil_OptRegNo(dst)) && Lil_OptRegPart(dst) == DFLOW_WHOLE_REGISTER &&
               !LoptHasHiddenReferences(dst);
    case IL_LIL_OPT_ID:
        return candidate_variable(dst);
    default:
        return false;
    }
}

bool reaches_a_use(ILNode* dst)
{
    const RefPoint* p = RP(dst);
    Object* o = p->Object;
    if (Obj_Is(o, OF_IsInvalid) || o->AnalysisLevel != FULL_DEPENDENCE)
        return true;
    if (RP_Kind(p) != REF_DEFINE || RP_Type(p) != TRUE_REF)
        return true;
    if (RP_Is(p, RF_HasDependenceToOutside) || RP_Is(p, RF_PartOfDependenceIsOmitted) || RP_Is(p, RF_HasAlias))
        return true;
    return !isDead(dst);
}

bool candidate(const ILNode* stmt)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN || !IL_Op(stmt, 2))
        return false;
    const int32_t src = IL_Kind(IL_Op(stmt, 2));
    if (src == IL_MACHINE_CALL || src == IL_MACHINE_CODE || src == IL_SYS_CODE)
        return false;
    if (!opt_lopt_dead_code_removal_for_unoptimizable_node && TreeHasUnoptimizableRef(stmt))
        return false;
    return candidate_destination(IL_Op(stmt, 1));
}

void remove_in_block(BBlock* b)
{
    if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
        return;
    bool t_live = true;
    for (ILNode* h = IL_ListLast(b->Stmt); h;) {
        ILNode* prev = IL_PrevElement(h);
        ILNode* stmt = IL_Op(h, 1);
        if (stmt) {
            const TUse t = t_of_statement(stmt);
            if (candidate(stmt) && !(t_live && t.writes) && !reaches_a_use(IL_Op(stmt, 1)) &&
                !global_kept(IL_Op(stmt, 1))) {
                registerTreeToReanalyze(stmt);
                BBlock_DeleteStmt(h, 1);
                h = prev;
                if (!b->Stmt)
                    break;
                continue;
            }
            if (t.writes)
                t_live = false;
            if (t.reads)
                t_live = true;
        }
        h = prev;
    }
}

} // namespace

const DictSymbol* LoptVariableSymbol(const ILNode* leaf)
{
    if (!leaf || IL_Kind(leaf) != IL_LIL_OPT_ID)
        return nullptr;
    const DictSymbol* sym = Dflow_IsRefNode(leaf) && RP(leaf) && RP(leaf)->Object ? RP(leaf)->Object->Symbol : nullptr;
    if (!sym)
        sym = IL_WordPtr<DictSymbol>(leaf, IL_WORD_SYMBOL);
    return resolved(sym);
}

bool LoptIsOwnNamedVariable(const ILNode* leaf)
{
    const DictSymbol* sym = LoptVariableSymbol(leaf);
    return sym && !(sym->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER | TI_ADDRESS_IS_TAKEN |
                                     TI_IS_VOLATILE_QUALIFIED));
}

void DeadCodeRemovalOnRefs(void)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next)
        remove_in_block(b);
}
