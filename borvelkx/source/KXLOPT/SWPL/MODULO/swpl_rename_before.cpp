/*
 * Renaming before pipelining: in a single-block loop body, each definition
 * of a scalar or temporary that owns its uses outright (no other definition
 * reaches them) gets a fresh compiler temporary, with all its uses.  The
 * body's several definitions of one variable thus become several variables,
 * and the scheduler is no longer held by their anti and output orders.
 * The dependence lists walked are those before the call; a use that two
 * definitions reach disqualifies both, so no use is rewritten twice.
 */
#include "KXLOPT/SWPL/MODULO/swpl_expand.h"

#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

// A null Object passes. Only a reference to a dummy variable is fatal, because the dependence
// lists are not expected to lead to one.
void checkObject(const ILNode* ref)
{
    if (RP(ref)->Object && RP(ref)->Object->Kind == OBJ_DUMMY) fail("ダミー変数には依存はない");
}

void dumpBlock(const char* title, const BBlock* b)
{
    std::fprintf(Swpl_Dump(), "%s", title);
    LIL_DumpBBlock(Swpl_Dump(), b);
    std::fprintf(Swpl_Dump(), "; >>\n");
}

// True when each use that d reaches may be renamed and lists d as its sole reaching definition. If
// d1 and d2 both reach u, u's list holds a reverse flow entry for the other one, so the answer is
// false for both. A definition without uses passes, as nothing has to follow it.
bool ownsItsUses(ILNode* d)
{
    checkObject(d);
    for (Dependence* x = RP(d)->DependenceList; x; x = x->Next) {
        if (Dep_Kind(x) != FLOW_DEPENDENCE) continue;
        ILNode* u = x->OppositeSide;
        checkObject(u);
        if (!Swpl_IsRenamableUse(u)) return false;
        for (Dependence* y = RP(u)->DependenceList; y; y = y->Next)
            if (Dep_Kind(y) == REVERSE_FLOW_DEPENDENCE && y->OppositeSide != d) return false;
    }
    return true;
}

// The old leaf is freed here, so callers must read its object, register number and dependence list
// beforehand.
void replace(ILNode* old, ILNode* fresh)
{
    IL_SwapNodes(old, fresh);
    IL_FreeTree(old);
    Register_RefPoints_Of_Tree(fresh);
}

} // namespace

// Refuses the target of an assignment that sits under a combine or takes its value from a
// multiply-add. The latter pairs with operand 3 of the multiply-add, which Swpl_IsRenamableUse
// refuses, so neither end gets a new name alone.
int32_t Swpl_IsRenamableDef(const ILNode* leaf)
{
    const ILNode* assign = IL_ParentThroughLinks(leaf);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN) return 1;
    const ILNode* above = IL_ParentThroughLinks(assign);
    if (above && IL_Kind(above) == IL_COMBINE) return 0;
    const ILNode* s = IL_Op(assign, 2);
    return s && IL_Kind(s) == IL_FLOAT_MPY_ADDSUB ? 0 : 1;
}

// Only the leaf's direct position counts: operand 1 of a load or store and operand 3 of a
// multiply-add are refused, while a leaf deeper inside such an operand has another parent and
// passes.
int32_t Swpl_IsRenamableUse(const ILNode* leaf)
{
    const ILNode* user = IL_ParentThroughLinks(leaf);
    if (!user) return 1;
    if ((IL_Kind(user) == IL_LOAD || IL_Kind(user) == IL_STORE) && IL_Op(user, 1) == leaf) return 0;
    if (IL_Kind(user) == IL_FLOAT_MPY_ADDSUB && IL_Op(user, 3) == leaf) return 0;
    return 1;
}

int32_t Swpl_GetLeafRegNo(const ILNode* leaf)
{
    int32_t reg;
    switch (IL_Kind(leaf)) {
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP: reg = Lil_OptRegNo(leaf); break;
    case IL_LIL_CONST:
    case IL_LIL_ID:
    case IL_LIL_TEMP: reg = MD_GetRegisterNumberOfLeaf(leaf); break;
    default: return 0;
    }
    /* the field is a signed 10-bit value */
    return reg & 0x200 ? reg - 0x400 : reg;
}

void Swpl_SetLeafRegNo(ILNode* leaf, int32_t reg)
{
    switch (IL_Kind(leaf)) {
    case IL_LIL_CONST:
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_LIL_OPT_ID:
    // Masking keeps a negative number inside the field: -1 is stored as 0x3FF, which
    // Swpl_GetLeafRegNo reads back as -1.
    case IL_LIL_OPT_TEMP: SwplLil_SetRegNo(leaf, reg & 0x3FF); break;
    default: break;
    }
}

void Swpl_CopyRegNo(ILNode* target, const ILNode* source) { Swpl_SetLeafRegNo(target, Swpl_GetLeafRegNo(source)); }

void Swpl_RenameVariables(Loop* loop)
{
    if (!loop->BBlockList || loop->BBlockList->next) return;
    BBlock* B = loop->BBlockList->block;
    const int32_t T = opt_lopt_modulo_schedule_rename_variable_trace_level;
    int32_t renamed = 0;
    for (RefBlock* rb = B->Ext ? static_cast<RefBlock*>(B->Ext->RefBlockChain) : nullptr; rb; rb = rb->NextRefBlockInBB) {
        BAG* defs = BAG_Create(5);
        if (RB_Is(rb, RBF_RefPointIsOmitted)) fail("参照テーブルが省略されている");
        bool alone = false;
        for (ILNode* r = rb->FirstRefPoint; r && !alone; r = RP(r)->NextRef) {
            const RefPoint* p = RP(r);
            // One such reference rules out the whole chain: a value that enters or leaves the
            // loop, or is reachable through an alias, must stay under its old name.
            if (RP_Is(p, RF_HasDependenceFromOutside) || RP_Is(p, RF_HasDependenceToOutside) || RP_Is(p, RF_HasAlias)) {
                alone = true;
                break;
            }
            if (RP_IsDef(p) && RP_Type(p) == TRUE_REF) BAG_Add(defs, r);
        }
        // A lone definition already has the variable to itself, so a new name would remove no
        // ordering.
        if (alone || BAG_Size(defs) < 2) {
            BAG_Delete(defs);
            continue;
        }
        /* the definitions are taken first: rewriting one frees its leaf */
        std::vector<ILNode*> list;
        for (int32_t i = 0; i < BAG_Size(defs); ++i) list.push_back(static_cast<ILNode*>(BAG_At(defs, i)));
        BAG_Delete(defs);
        // With x = a; u = x; x = b; v = x, both definitions pass and x becomes two temporaries,
        // one per pair, so the pairs can be scheduled independently.
        for (ILNode* D : list) {
            const Object* o = RP(D)->Object;
            if (!o || (o->Kind != OBJ_SCALAR && o->Kind != OBJ_TEMPORARY) || !Swpl_IsRenamableDef(D)) continue;
            if (!ownsItsUses(D)) continue;
            if (T > 1 && renamed == 0) dumpBlock("; Before Rename: <<\n", B);
            checkObject(D);
            ILNode* N = SwplLil_NewTempLike(D);
            if (T > 0) {
                std::fprintf(Swpl_Dump(), "; rename: ");
                LIL_DumpOperation(Swpl_Dump(), D);
                std::fprintf(Swpl_Dump(), " -> ");
                LIL_DumpOperation(Swpl_Dump(), N);
                std::fprintf(Swpl_Dump(), "\n");
            }
            // The uses are gathered before the first is replaced, so no list is walked while the
            // leaves it points to are being freed.
            std::vector<ILNode*> uses;
            for (Dependence* x = RP(D)->DependenceList; x; x = x->Next)
                if (Dep_Kind(x) == FLOW_DEPENDENCE) uses.push_back(x->OppositeSide);
            Object* old = RP(D)->Object;
            for (ILNode* U : uses) {
                // Each use needs a node of its own, so N serves as the template and is copied. The
                // copy keeps the reference kind and register number of the use it replaces, not
                // those of D.
                ILNode* C = IL_CopyTree(N);
                Set_RefPoint_Kind_Only(C, RP_Kind(RP(U)));
                Swpl_CopyRegNo(C, U);
                replace(U, C);
            }
            // N itself goes into the definition, last, once no more copies of it are needed.
            Swpl_CopyRegNo(N, D);
            Object* fresh = RP(N)->Object;
            replace(D, N);
            // Both objects have changed references: the old one lost some and the new one has no
            // analysis yet. They are only queued here and reanalyzed together after the last
            // rename.
            RegisterObjectToReanalyze(old);
            RegisterObjectToReanalyze(fresh);
            ++renamed;
        }
    }
    CflowUpdateScope(57);
    Reanalyze_Registered_Objects();
    if (T > 1 && renamed > 0) dumpBlock("; After Rename: <<\n", B);
}
