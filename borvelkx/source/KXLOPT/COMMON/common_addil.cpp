/*
 * Common address-add: an address built as a base plus an immediate
 * (ADD_IM_LEFT) that repeats one before it is computed once, in two phases
 * that share the partial-redundancy engine on LIL.  The first phase offers
 * the address-adds; the additions that put an index or offset on such an
 * address in the very next statement are kept for the second phase, which
 * offers them once the first has given their operands one temporary.  Where
 * constants are addressed through the table of contents (md,ppc) the first
 * phase offers the loads of symbol addresses instead.
 *
 * The additions wait in a list of the section "&mainMem", newest first,
 * which lives from the first phase to the second.
 */
#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"
#include "MOPT/ENGINE/engine_table.h"
#include "MOPT/moptlil.h"
#include "Option/kx_option.h"

#define COMMON_ADDIL_SOURCE "KXLOPT/COMMON/common_addil"

namespace {

struct DeferredAddress {
    ILNode* node;
    DeferredAddress* next;
};

MemSection* mainMem = nullptr;
DeferredAddress* deferred = nullptr;

[[noreturn]] void addil_error(int line, const char* text) { LogicalError(COMMON_ADDIL_SOURCE, line, 1, text, nullptr); }

ILNode* statement_of(ILNode* head) { return head && IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : head; }

ILNode* source_of(const ILNode* s, int32_t kind)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return nullptr;
    ILNode* e = IL_Op(s, 2);
    return e && IL_Kind(e) == kind ? e : nullptr;
}

/* An immediate that the pseudo-code generator still revises (a frame size,
 * an addressing form) is not yet the value it will be. */
bool plain_addend(const ILNode* x) { return IL_Kind(x) != IL_IMMEDIATE || Lil_GetField(x, LF_NeedRevise) == 0; }

bool same_temporary(const ILNode* a, const ILNode* b)
{
    return a && b && IL_Kind(a) == IL_LIL_OPT_TEMP && IL_Kind(b) == IL_LIL_OPT_TEMP && Get_Object_Of_Node(a) &&
           Get_Object_Of_Node(a) == Get_Object_Of_Node(b);
}

/* The uses of the address that are plain reads lose their register
 * binding: the engine takes no operand bound to a register, and the
 * additions on the address are to be offered in the second phase. */
void free_uses_of(const ILNode* target)
{
    if (!Dflow_IsRefNode(target) || !RP(target))
        return;
    const Object* o = RP(target)->Object;
    if (!o || o->Kind == OBJ_DUMMY || o == Dflow_SideEffectObject())
        addil_error(__LINE__, "a dummy variable has no dependences");
    for (Dependence* d = RP(target)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE || !Dflow_IsRefNode(d->OppositeSide))
            continue;
        RefPoint* u = RP(d->OppositeSide);
        if (u && RP_Kind(u) == REF_USE && RP_Type(u) == TRUE_REF)
            u->SymbolWord &= ~(uintptr_t)0x3FF;
    }
}

void defer(ILNode* add)
{
    auto* e = static_cast<DeferredAddress*>(AllocSectionMemZero(mainMem, sizeof(DeferredAddress)));
    e->node = add;
    e->next = deferred;
    deferred = e;
}

void offer_address_adds(BBlock* b)
{
    ILNode* previous = nullptr;
    for (ILNode* h : IL_Stmts(b)) {
        ILNode* s = statement_of(h);
        /* the statement after an address-add is looked at here, for the
         * addition that reads its result */
        if (ILNode* add = previous ? source_of(s, IL_INT_ADD) : nullptr)
            if (same_temporary(IL_Op(add, 1), IL_Op(previous, 1)))
                defer(add);
        previous = nullptr;
        ILNode* a = source_of(s, IL_ADD_IM_LEFT);
        if (!a || !IL_Op(a, 2) || !plain_addend(IL_Op(a, 2)))
            continue;
        putSubexpToPRE(a);
        free_uses_of(IL_Op(s, 1));
        previous = s;
    }
}

void offer_symbol_addresses(BBlock* b)
{
    for (ILNode* h : IL_Stmts(b)) {
        ILNode* c = source_of(statement_of(h), IL_LOAD_CONSTANT);
        const ILNode* k = c ? IL_Op(c, 1) : nullptr;
        if (!k || IL_Kind(k) != IL_LIL_CONST)
            continue;
        const Csym* constant = IL_WordPtr<const Csym>(k, LIL_WORD_CONST_CSYM);
        if (constant && constant->BaseSymbol)
            putSubexpToPRE(c);
    }
}

void drop_deferred(void)
{
    if (mainMem)
        DeleteMemSection(mainMem);
    mainMem = nullptr;
    deferred = nullptr;
}

} // namespace

void CommonAddil(void)
{
    drop_deferred();
    CreateMemSection(&mainMem, "&mainMem");
    initialPREinLIL();
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt || !bblockIsInScope(b))
            continue;
        if (opt_md_ppc)
            offer_symbol_addresses(b);
        else
            offer_address_adds(b);
    }
    if (runPREinLIL() && opt_lopt_verbose)
        std::printf("ADDIL commonization was performed.\n");
    terminatePREinLIL();
}

int32_t CommonAddilRunPRE(void)
{
    if (!deferred) {
        drop_deferred();
        return 0;
    }
    initialPREinLIL();
    for (const DeferredAddress* e = deferred; e; e = e->next)
        /* the copy propagation between the phases may have taken the
         * statement away */
        if (IL_Kind(e->node) == IL_INT_ADD && IL_GetStmtHead(e->node))
            putSubexpToPRE(e->node);
    drop_deferred();
    const bool changed = runPREinLIL();
    if (changed && opt_lopt_verbose)
        std::printf("The address-calculation nodes following ADDIL were commoned.\n");
    terminatePREinLIL();
    return changed ? 1 : 0;
}
