/*
 * Register renaming after allocation.  A preserved register costs a push and
 * a pop in every prologue and epilogue, and GBR costs its set-up; once the
 * whole function is allocated, a leaf function can often do the same work in
 * a free scratch register instead.  Four renamings, each behind its option,
 * rewrite every register leaf of the function: one preserved register to R3,
 * preserved registers to free scratch registers, preserved registers packed
 * towards R14 for the multi-register save of the KXM models, and GBR to a
 * general register.  They work on the register table's used marks, which the
 * usage scan has just set.
 */
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "KXLOPT/ALLOC/alloc_info.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

#define RA_RENAME_SOURCE "KXLOPT/ALLOC/func_main"

int32_t RA_RenameCount;
RA_RenameEntry* RA_RenameTable;

namespace {

[[noreturn]] void rename_error(int line, const char* text) { LogicalError(RA_RENAME_SOURCE, line, 1, text, nullptr); }

bool ext_dspc(void) { return KX_Cominf && (KX_Cominf->dsp_option & 2); }
bool used(int32_t n, int32_t id = RA_ID_WHOLE) { return raRegUsed(n, id); }
bool global_reg(int32_t n, int32_t id = RA_ID_WHOLE) { return isCalleeSavedRegClaimed(RegTable[regTableIndex(n, id)].code); }
bool is_float_leaf(const ILNode* leaf)
{
    int32_t n = -1, id = 0;
    return raRegOfAnyLeaf(leaf, &n, &id) && n >= RA_NO_DR0 && n <= RA_NO_DR14;
}

template <class F> void each_stmt(F&& f)
{
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Stmt)
            continue;
        for (ILNode* h : IL_Stmts(b))
            if (ILNode* s = IL_Op(h, 1))
                f(b, h, s);
    }
}

/* Every register leaf of a tree, with whether it is written. */
template <class F> void each_leaf(ILNode* n, bool def, F&& f)
{
    if (!n)
        return;
    const int32_t kind = IL_Kind(n);
    if (kind == IL_REG || kind == IL_OPT_REG) {
        f(n, def);
        return;
    }
    const int32_t shape = IL_Shape(n);
    if (kind == IL_LIL_ASSIGN) {
        each_leaf(IL_Op(n, 2), false, f);
        ILNode* d = IL_Op(n, 1);
        const bool memory = d && (IL_Kind(d) == IL_STORE || IL_Kind(d) == IL_MULTIPLE || IL_Kind(d) == IL_LIL_MEM);
        each_leaf(d, !memory, f);
        return;
    }
    if (shape != IL_SHAPE_LEAF && shape != IL_SHAPE_NONE && !IL_HasWalkableShape(n))
        rename_error(__LINE__, "number of children is strange");
    /* the elements of a pair or a combine are written as the list is; an operand is read */
    const bool parts_written = kind == IL_PAIR || kind == IL_COMBINE;
    IL_ForEachChild(n, [&](ILNode* c) { each_leaf(c, parts_written ? def : false, f); });
}

struct Unrenamable {
    bool reg[85] = {};
};

/* Registers that may not change their name: those the convention pins (entry,
 * return and argument lists, a block's last statement and the one before a
 * branch, R0 and R1 of a branch table) and those read in some block before it
 * writes them. */
Unrenamable unrenamable_set(void)
{
    Unrenamable u;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Stmt)
            continue;
        bool seen[85] = {};
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = IL_Op(h, 1);
            if (!s)
                continue;
            if (IL_Kind(s) == IL_BRANCH_TABLE)
                u.reg[RA_NO_R0] = u.reg[RA_NO_R1] = true;
            ILNode* next = IL_NextElement(h);
            const bool pinned_stmt = !next || (IL_Op(next, 1) && IL_Kind(IL_Op(next, 1)) == IL_CONDITIONAL);
            each_leaf(s, false, [&](ILNode* leaf, bool def) {
                int32_t n = -1, id = 0;
                if (!raRegOfAnyLeaf(leaf, &n, &id) || n < 0 || n > 84)
                    return;
                ILNode* parent = IL_ParentThroughLinks(leaf);
                const int32_t pk = parent ? IL_Kind(parent) : 0;
                if (pk == IL_ENTRY_INFO || pk == IL_LIL_RETURN || pk == IL_ARG_REG || pinned_stmt)
                    u.reg[n] = true;
                if (!seen[n]) {
                    seen[n] = true;
                    if (!def)
                        u.reg[n] = true;
                }
            });
        }
    }
    return u;
}

void rename_leaf(ILNode* leaf, bool def, int32_t to_no, int32_t to_id)
{
    const bool half = to_no >= RA_NO_DR0 && to_no <= RA_NO_DR14 && to_id != RA_ID_DOUBLE;
    const RegTableEntry& e = RegTable[regTableIndex(to_no, half ? RA_ID_DOUBLE : to_id)];
    if (IL_Kind(leaf) == IL_OPT_REG) {
        /* an OPT_REG names its register through the register's Object: the
         * leaf becomes a reference of the new register's Object, of the
         * old leaf's type */
        ILNode* n = makeRegLeaf(def, to_no, to_id);
        const TypePair t = IL_GetNodeType(leaf);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        IL_MoveOperandsAndReplace(leaf, n);
        return;
    }
    if (IL_Kind(leaf) == IL_REG) {
        Lil_SetField(leaf, LF_RegNo, e.code);
        Lil_SetField(leaf, LF_RegPart, regTableCheckId(to_id));
    } else {
        lilSetNodeRegister(leaf, e.code | (regTableCheckId(to_id) << 10));
    }
}

void rename_everywhere(const RA_RenameEntry* table, int32_t count)
{
    each_stmt([&](BBlock*, ILNode*, ILNode* s) { raRenameInTree(s, table, count); });
    /* the debugging records name the registers the allocation gave */
    for (int32_t i = 0; i < count; ++i)
        RenameAllocInfoRegister(table[i].from_no, table[i].from_id, table[i].to_no, table[i].to_id);
    EndAllocInfoRenaming();
}

int32_t code_reg_no(int32_t code) { return raRegNoOfCode(code, nullptr); }

} // namespace

void raRenameInTree(ILNode* tree, const RA_RenameEntry* table, int32_t count)
{
    /* the leaves are collected first: an OPT_REG leaf is replaced by a new
     * node, which the walk must not meet */
    struct Renamed {
        ILNode* leaf;
        bool def;
        int32_t to_no, to_id;
    };
    std::vector<Renamed> renamed;
    each_leaf(tree, false, [&](ILNode* leaf, bool def) {
        int32_t n = -1, id = 0;
        if (!raRegOfAnyLeaf(leaf, &n, &id))
            return;
        const bool floating = is_float_leaf(leaf);
        for (int32_t i = 0; i < count; ++i) {
            const RA_RenameEntry& e = table[i];
            if (e.from_no != n || (floating && e.from_id != id))
                continue;
            renamed.push_back({leaf, def, e.to_no, floating ? e.to_id : RA_ID_WHOLE});
            break;
        }
    });
    for (const Renamed& r : renamed)
        rename_leaf(r.leaf, r.def, r.to_no, r.to_id);
}

void raRenameRnToR3(void)
{
    if (RA_HasCalls || RA_HasSpecialCall || used(RA_NO_R3))
        return;
    const Unrenamable u = unrenamable_set();
    int32_t candidate = -1;
    bool preserved_blocked = false;
    for (int32_t n = RA_NO_R8; n <= RA_NO_R14 && candidate < 0; ++n) {
        if (ext_dspc() && (n == 8 || n == 9))
            continue;
        if (!used(n) || global_reg(n))
            continue;
        if (u.reg[n])
            preserved_blocked = true;
        else
            candidate = n;
    }
    if (candidate < 0 && preserved_blocked && !ext_dspc())
        for (int32_t n = RA_NO_R7; n >= RA_NO_R1 && candidate < 0; --n)
            if (n != RA_NO_R3 && used(n) && !u.reg[n])
                candidate = n;
    if (candidate < 0)
        return;
    const RA_RenameEntry e{candidate, RA_ID_WHOLE, RA_NO_R3, RA_ID_WHOLE};
    rename_everywhere(&e, 1);
    raMarkRegUsed(candidate, RA_ID_WHOLE, false);
    raMarkRegUsed(RA_NO_R3, RA_ID_WHOLE, true);
}

void raChangeCalleeToCaller(void)
{
    if (RA_HasCalls || RA_HasSpecialCall)
        return;
    int32_t free_gr[8], nfree = 0, busy_gr[7], nbusy = 0;
    for (int32_t n = RA_NO_R0; n <= RA_NO_R7; ++n) {
        if (n == RA_NO_R3 || used(n))
            continue;
        if (n == RA_NO_R0 && (!opt_lopt_allocate_gr0_for_func || RA_HasBranchTable || RA_UsesFrameOffset))
            continue;
        if (n == RA_NO_R1 && RA_HasBranchTable)
            continue;
        free_gr[nfree++] = n;
    }
    for (int32_t n = RA_NO_R8; n <= RA_NO_R14; ++n)
        if (!(ext_dspc() && (n == 8 || n == 9)) && used(n) && !global_reg(n))
            busy_gr[nbusy++] = n;
    const int32_t gr_pairs = nfree < nbusy ? nfree : nbusy;

    struct Single {
        int32_t no, id;
    };
    Single free_fr[12], busy_fr[4];
    int32_t nfree_fr = 0, nbusy_fr = 0;
    bool double_used = false;
    for (int32_t n = RA_NO_DR0; n <= RA_NO_DR14; ++n)
        double_used = double_used || used(n, RA_ID_DOUBLE);
    if (!double_used) {
        for (int32_t n = RA_NO_DR0; n <= RA_NO_DR10; ++n)
            for (int32_t id : {RA_ID_EVEN, RA_ID_ODD})
                if (!used(n, id))
                    free_fr[nfree_fr++] = {n, id};
        for (int32_t n = RA_NO_DR12; n <= RA_NO_DR14; ++n)
            for (int32_t id : {RA_ID_EVEN, RA_ID_ODD})
                if (used(n, id) && !global_reg(n, id))
                    busy_fr[nbusy_fr++] = {n, id};
    }
    const int32_t fr_pairs = nfree_fr < nbusy_fr ? nfree_fr : nbusy_fr;
    if (gr_pairs + fr_pairs == 0)
        return;
    RA_RenameTable = (RA_RenameEntry*)AllocSectionMemArrayZero(RA_MemFunction, 11, sizeof(RA_RenameEntry));
    RA_RenameCount = 0;
    for (int32_t i = 0; i < gr_pairs && RA_RenameCount < 11; ++i)
        RA_RenameTable[RA_RenameCount++] = {busy_gr[i], RA_ID_WHOLE, free_gr[i], RA_ID_WHOLE};
    for (int32_t i = 0; i < fr_pairs && RA_RenameCount < 11; ++i)
        RA_RenameTable[RA_RenameCount++] = {busy_fr[i].no, busy_fr[i].id, free_fr[i].no, free_fr[i].id};
    rename_everywhere(RA_RenameTable, RA_RenameCount);
    for (int32_t i = 0; i < RA_RenameCount; ++i) {
        const RA_RenameEntry& e = RA_RenameTable[i];
        raMarkRegUsed(e.to_no, e.to_id, true);
        raMarkRegUsed(e.from_no, e.from_id, false);
    }
}

void raRenameCalleeRegisters(void)
{
    if (RA_HasSpecialCall)
        return;
    int32_t from[3], nfrom = 0, to[3], nto = 0;
    for (int32_t n = RA_NO_R8; n <= RA_NO_R14 && nfrom < 3; ++n)
        if (used(n) && !global_reg(n))
            from[nfrom++] = n;
    for (int32_t n = RA_NO_R14; n >= RA_NO_R8 && nto < nfrom; --n) {
        if (used(n) || global_reg(n))
            continue;
        if (n <= from[nto])
            break;
        to[nto++] = n;
    }
    const int32_t pairs = nfrom < nto ? nfrom : nto;
    if (pairs == 0)
        return;
    RA_RenameEntry table[3];
    for (int32_t i = 0; i < pairs; ++i)
        table[i] = {from[i], RA_ID_WHOLE, to[i], RA_ID_WHOLE};
    rename_everywhere(table, pairs);
    for (int32_t i = 0; i < pairs; ++i) {
        raMarkRegUsed(from[i], RA_ID_WHOLE, false);
        raMarkRegUsed(to[i], RA_ID_WHOLE, true);
        if (opt_lopt_alloc_verbose)
            std::printf("  R%d is renamed to R%d\n", (int)from[i], (int)to[i]);
    }
}

void raChangeGbrToGr(void)
{
    const int32_t gbr = code_reg_no(RA_CODE_GBR);
    if (RA_GbrAccessSeen || !used(gbr))
        return;
    int32_t replacement = -1;
    if (!RA_HasCalls && !RA_HasSpecialCall)
        for (int32_t n = RA_NO_R1; n <= RA_NO_R7 && replacement < 0; ++n)
            if (n != RA_NO_R3 && !(n == RA_NO_R1 && RA_HasBranchTable) && !used(n))
                replacement = n;
    for (int32_t n = RA_NO_R14; n >= RA_NO_R8 && replacement < 0; --n)
        if (!global_reg(n) && !used(n))
            replacement = n;
    if (replacement < 0)
        return;
    RA_GbrReplacement = replacement;
    const RA_RenameEntry e{gbr, RA_ID_WHOLE, replacement, RA_ID_WHOLE};
    each_stmt([&](BBlock*, ILNode*, ILNode* s) {
        each_leaf(s, false, [&](ILNode* leaf, bool) {
            int32_t n = -1, id = 0;
            if (!raRegOfAnyLeaf(leaf, &n, &id) || n != gbr)
                return;
            ILNode* parent = IL_ParentThroughLinks(leaf);
            raRenameInTree(leaf, &e, 1);
            if (parent && IL_Kind(parent) == IL_SPECIAL_COPY) {
                ILNode* copy = IL_NewNode(IL_INT_COPY);
                raTypeOf(copy, RA_TypeInt32);
                IL_MoveOperandsAndReplace(parent, copy);
                if (Analyze_RefPointsActive)
                    Register_RefPoints_Of_Tree(copy);
            }
        });
    });
    raMarkRegUsed(replacement, RA_ID_WHOLE, true);
    raMarkRegUsed(gbr, RA_ID_WHOLE, false);
}
