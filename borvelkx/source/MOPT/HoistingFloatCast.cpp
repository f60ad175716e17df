/*
 * Hoisting of conversions of flag temporaries to float: x = (float) t, where
 * every definition that reaches t assigns it 0 or 1 and reaches only this
 * use (the value of a short-circuit condition), converts t right after each
 * definition into a new float temporary f, and the use reads f; constant
 * folding can then make each conversion a constant.
 *
 * A definition whose dependence on the use is not certain, or that reaches
 * another use, leaves the statement alone.
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "ConstFold/calculate.h"
#include "MOPT/moptcom.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/Pattern", line, 1, text, nullptr); }

bool is_opt_var(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n); }

/* The CONV of x = (float) t with t an integer optimizer temporary. */
ILNode* float_cast_candidate(ILNode* s)
{
    if (!s)
        fail(__LINE__, "stmtがNULL");
    if (IL_Kind(s) != IL_ASSIGN)
        return nullptr;
    ILNode* c = IL_Op(s, 2);
    if (!c || IL_Kind(c) != IL_CONV)
        return nullptr;
    const TypePair ct = IL_GetNodeType(c);
    if (Attr_KindOfTypeCode(ct.TypeCode) != ATTR_KIND_FLOAT ||
        (ct.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) || NodeAttrCode(c) != ATTR_FLOAT_4)
        return nullptr;
    const ILNode* t = IL_Op(c, 1);
    if (!t || IL_Kind(t) != IL_OPT_TEMP || !RP(t) ||
        Attr_KindOfTypeCode(IL_GetNodeType(t).TypeCode) != ATTR_KIND_INTEGER)
        return nullptr;
    if (TreeHasUnoptimizableRef(t))
        return nullptr;
    if (opt_mopt_hoisting_float_cast_only_for_local_variable_inter_bb && TreeHasGlobalObjectRef(t))
        return nullptr;
    return c;
}

/* The definitions of t, each an assignment of 0 or 1 that reaches t alone;
 * false when some definition is of another kind. */
bool flag_definitions(ILNode* t, std::vector<ILNode*>* defs)
{
    if (!is_opt_var(t))
        fail(__LINE__, "参照点でない");
    const RefPoint* r = RP(t);
    if (RP_Kind(r) != REF_USE)
        fail(__LINE__, "参照種別がUSEでない");
    if (RP_Type(r) != TRUE_REF || !r->Object || r->Object->AnalysisLevel != FULL_DEPENDENCE)
        return false;
    if (r->Object->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    if (RP_Is(r, RF_HasDependenceFromOutside) || RP_Is(r, RF_PartOfDependenceIsOmitted))
        return false;
    for (const Dependence* d = r->DependenceList; d; d = d->Next) {
        if ((int32_t)(d->DependFlagWord & DF_KindMask) != REVERSE_FLOW_DEPENDENCE)
            continue;
        ILNode* def = d->OppositeSide;
        if (!is_opt_var(def))
            fail(__LINE__, "参照点でない");
        if (RP_Type(RP(def)) != TRUE_REF || !(d->DependFlagWord & DF_IsCertain))
            return false;
        if (RP_Is(RP(def), RF_HasDependenceToOutside))
            return false;
        ILNode* only = nullptr;
        if (!Get_Flow_Dep_Chain_Rev(def, &only) || only != t)
            return false;
        const ILNode* a = IL_ParentThroughLinks(def);
        if (!a || IL_Kind(a) != IL_ASSIGN || IL_Op(a, 1) != def)
            return false;
        const ILNode* v = IL_Op(a, 2);
        if (!v || IL_Kind(v) != IL_CONST || Attr_KindOfTypeCode(IL_GetNodeType(v).TypeCode) != ATTR_KIND_INTEGER ||
            !(IsIntConstEqual(v, 0) || IsIntConstEqual(v, 1)))
            return false;
        defs->push_back(def);
    }
    return !defs->empty();
}

void hoist(ILNode* conv, ILNode* t, const std::vector<ILNode*>& defs)
{
    Object* f = Create_Temp_Object(IL_GetNodeType(conv));
    for (ILNode* d : defs) {
        ILNode* stmt = IL_ParentThroughLinks(d);
        BBlock* b = IL_GetBBlockOfNode(stmt);
        ILNode* target = Make_Ref_Node_Of_Object(f, REF_DEFINE);
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        IL_SetOp(assign, 1, target);
        IL_SetParent(target, assign);
        ILNode* copy = IL_CopyTree(conv);
        IL_SetOp(assign, 2, copy);
        IL_SetParent(copy, assign);
        BBlock_InsertStmt(stmt, assign, b, 0);
        Register_RefPoints_Of_Tree(assign);
    }
    Hopt_RegisterTreeToReanalyze(t);
    ILNode* use = Make_Ref_Node_Of_Object(f, REF_USE);
    IL_SwapNodes(conv, use);
    IL_FreeTree(conv);
    Register_RefPoints_Of_Tree(use);
    RegisterObjectToReanalyze(f);
}

bool hoist_in_statement(ILNode* s)
{
    ILNode* conv = float_cast_candidate(s);
    if (!conv)
        return false;
    std::vector<ILNode*> defs;
    ILNode* t = IL_Op(conv, 1);
    if (!flag_definitions(t, &defs))
        return false;
    hoist(conv, t, defs);
    Reanalyze_Registered_Objects();
    return true;
}

} // namespace

void HoistingFloatCast(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        for (ILNode* head = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; head;) {
            ILNode* after = IL_NextElement(head);
            if (ILNode* s = IL_Op(head, 1))
                hoist_in_statement(s);
            head = after;
        }
        b = next;
    }
}
