/*
 * Deletion of unnecessary statements: a call whose wide result (double, a
 * structure, an 8-byte integer, a fixed-point or accumulator value) was put
 * into a temporary made for call nesting, t = f(x); g(t), goes back into the
 * argument it feeds, g(f(x)), when t is used exactly there and nowhere else.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/il_field_table.h"
#include "MOPT/moptcom.h"

namespace {

bool wide_type(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if ((t.TypeCode & TYPECODE_IS_STRUCTURE) && !(t.TypeCode & TYPECODE_IS_POINTER))
        return true;
    switch (NodeAttrCode(n)) {
    case ATTR_FLOAT_8:
    case ATTR_STRUCTURE:
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_SIGNED_FIXED_2:
    case ATTR_SIGNED_FIXED_4:
    case ATTR_SIGNED_ACCUM_4:
    case ATTR_SIGNED_ACCUM_8: return true;
    default: return false;
    }
}

void deleteCallNestTempAssign(ILNode* s)
{
    const int32_t k = IL_Kind(s);
    if (k != IL_ASSIGN && k != IL_STR_ASSIGN)
        return;
    ILNode* t = IL_Op(s, 1);
    ILNode* e = IL_Op(s, 2);
    if (!t || !e || (IL_Kind(t) != IL_OPT_TEMP && IL_Kind(t) != IL_TEMP) || IL_Kind(e) != IL_CALL)
        return;
    if (!wide_type(t))
        return;
    if (IL_Kind(t) != IL_OPT_TEMP)
        return; /* a TEMP target is left alone */
    if (!ILField_Value(t, FLD_OptTempIsForCallNest) || !RP(t))
        return;
    if (RP_Is(RP(t), RF_HasDependenceToOutside))
        return;
    Object* o = RP(t)->Object;
    if (!o)
        return;
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
    if (o->AnalysisLevel != FULL_DEPENDENCE)
        return;
    ILNode* use = nullptr;
    if (!Get_Flow_Dep_Chain_Rev(t, &use) || !use || RP_Type(RP(use)) != TRUE_REF)
        return;
    ILNode* arg = IL_ParentThroughLinks(use);
    if (!arg || IL_Kind(arg) != IL_ARG)
        return;
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(use, &def) || def != t)
        return;
    ILNode* holder = IL_GetStmtHead(use) ? IL_Op(IL_GetStmtHead(use), 1) : nullptr;
    RegisterObjectToReanalyze(o);
    IL_DetachNode(e);
    IL_SwapNodes(use, e);
    IL_FreeTree(use);
    BBlock_DeleteStmt(s, 1);
    if (holder)
        Register_RefPoints_Of_Tree(holder);
}

} // namespace

void DeleteUnnecessaryStmt(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h;) {
            ILNode* after = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1))
                deleteCallNestTempAssign(s);
            if (!b->Stmt)
                break;
            h = after;
        }
        b = next;
    }
}
