/*
 * Call debug numbers: every call of a scope gets a number, unique over the
 * compilation, by which the final output ties each call to the load of its
 * target in the optimization section's call groups.  Calls through a register
 * that a load of one function's address defines, and that serves calls only,
 * share the number of that load; pseudo-code generation copies the numbers
 * into the call and load instructions.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "MD/md_lil_fields.h"

#include <cstdint>

uint32_t Lopt_CallDebugNumber = 1;

namespace {

/* the data flow of the scope is set up, so that its references may be read */
bool is_ref_point(const ILNode* n) { return Dflow_IsActive && n && Dflow_IsRefNode(n) && RP(n); }

/* A reference with its full dependences. */
bool has_full_dependences(const ILNode* n)
{
    const RefPoint* r = RP(n);
    return r->Object && r->Object->AnalysisLevel == FULL_DEPENDENCE && !Obj_Is(r->Object, OF_IsInvalid) &&
           !RP_Is(r, RF_PartOfDependenceIsOmitted);
}

/* The one definition that reaches a use, or none. */
ILNode* unique_definition(const ILNode* use)
{
    ILNode* def = nullptr;
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != REVERSE_FLOW_DEPENDENCE)
            continue;
        if (def || !(d->DependFlagWord & DF_IsCertain))
            return nullptr;
        def = d->OppositeSide;
    }
    return def;
}

} // namespace

bool LOPT_IsSymbolAddressConstant(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    const DictSymbol* s = c ? c->BaseSymbol : nullptr;
    return s && Sym_Kind(s) == KIND_FUNCTION;
}

bool checkUseRefPointforCall(const ILNode* def)
{
    if (!def)
        LOGICAL_ERROR(1, "lopt excuse me.(;_;)\n       checkUseRefPointforCall : def_point is null.");
    const RefPoint* r = RP(def);
    if (RP_Kind(r) != REF_DEFINE)
        LOGICAL_ERROR(1, "lopt excuse me.(;_;)\n       checkUseRefPointforCall : def_point is not define.");
    if (RP_Is(r, RF_HasDependenceToOutside))
        return false;
    bool seen = false;
    for (const Dependence* d = r->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        const ILNode* use = d->OppositeSide;
        if (!(d->DependFlagWord & DF_IsCertain) || !is_ref_point(use) || RP_Kind(RP(use)) != REF_USE ||
            RP_Type(RP(use)) != TRUE_REF)
            return false;
        const ILNode* call = IL_Parent(use);
        if (!call || IL_Kind(call) != IL_MACHINE_CALL || IL_Op(call, 2) != use)
            return false;
        seen = true;
    }
    return seen;
}

namespace {

/* The load of a function's address whose register the call jumps through
 * and whose every use is a call, or none. */
ILNode* group_load(const ILNode* call)
{
    const ILNode* use = IL_Op(call, 2);
    if (!is_ref_point(use) || !has_full_dependences(use))
        return nullptr;
    ILNode* def = unique_definition(use);
    if (!is_ref_point(def))
        return nullptr;
    ILNode* assign = IL_Parent(def);
    if (assign && IL_Kind(assign) == IL_LINK_VARIABLE_CHILD)
        assign = IL_Parent(assign);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != def)
        return nullptr;
    ILNode* load = IL_Op(assign, 2);
    if (!load || IL_Kind(load) != IL_LOAD_CONSTANT || !LOPT_IsSymbolAddressConstant(IL_Op(load, 1)))
        return nullptr;
    if (!has_full_dependences(def) || !checkUseRefPointforCall(def))
        return nullptr;
    return load;
}

void number_call(ILNode* call)
{
    if (ILNode* load = group_load(call)) {
        uint32_t group = (uint32_t)IL_Word32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP);
        if (group == 0) {
            group = Lopt_CallDebugNumber++;
            IL_SetWord32(load, LIL_WORD_LOAD_CONSTANT_CALL_GROUP, (int32_t)group);
        }
        IL_SetWord32(call, LIL_WORD_CALL_DEBUG_NUMBER, (int32_t)group);
        return;
    }
    IL_SetWord32(call, LIL_WORD_CALL_DEBUG_NUMBER, (int32_t)Lopt_CallDebugNumber++);
}

} // namespace

void LOPT_SetCallDebugNumber(ILNode* node)
{
    while (node) {
        if (IL_Kind(node) == IL_MACHINE_CALL)
            number_call(node);
        switch (IL_Shape(node)) {
        case IL_SHAPE_LEAF:
            return;
        case IL_SHAPE_UNARY:
            node = IL_Op(node, 1);
            break;
        case IL_SHAPE_BINARY:
            LOPT_SetCallDebugNumber(IL_Op(node, 1));
            node = IL_Op(node, 2);
            break;
        case IL_SHAPE_TERNARY:
            LOPT_SetCallDebugNumber(IL_Op(node, 1));
            LOPT_SetCallDebugNumber(IL_Op(node, 2));
            node = IL_Op(node, 3);
            break;
        case IL_SHAPE_LIST:
            for (ILNode* e = IL_ListFirst(node); e; e = IL_NextElement(e))
                LOPT_SetCallDebugNumber(e);
            return;
        default:
            LOGICAL_ERROR(1, "the number of children of a node is wrong");
        }
    }
}

void LoptCall_Debug_Information_Added(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (b->Kind == BB_START || b->Kind == BB_END || b->Kind == BB_ENTRY_PRO || b->Kind == BB_ENTRY_EPI ||
            !b->Stmt)
            continue;
        for (ILNode* s = IL_ListFirst(b->Stmt); s; s = IL_NextElement(s))
            LOPT_SetCallDebugNumber(IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s);
    }
}
