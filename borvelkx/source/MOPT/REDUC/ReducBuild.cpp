/*
 * The IL-building steps the induction-variable reduction's files share.
 */
#include "MOPT/REDUC/reduc_build.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/mopt_utility.h"

// Builds uses, binary operations and assignments as linked but uninserted trees, so the caller
// still has to put each statement in a block and register its reference points.
ILNode* ReducNewUse(Object* o)
{
    ILNode* u = Make_Ref_Node_Of_Object(o, REF_USE);
    RP_SetType(RP(u), TRUE_REF);
    return u;
}

ILNode* ReducBinary(int32_t kind, TypePair type, ILNode* a, ILNode* b)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, type.Attribute, type.TypeCode);
    IL_SetOp(n, 1, a);
    IL_SetParent(a, n);
    IL_SetOp(n, 2, b);
    IL_SetParent(b, n);
    return n;
}

// Takes a defining reference that already has its reference information, and links both operands
// to the new assignment in both directions.
ILNode* ReducAssignTo(ILNode* def, ILNode* value)
{
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, def);
    IL_SetParent(def, assign);
    IL_SetOp(assign, 2, value);
    IL_SetParent(value, assign);
    return assign;
}

ILNode* ReducNewAssign(Object* target, ILNode* value)
{
    return ReducAssignTo(Make_Ref_Node_Of_Object(target, REF_DEFINE), value);
}

// Dependences go first, while the nodes that lead to them still exist. The tree must already be
// detached from its statement.
void ReducDiscardTree(ILNode* tree)
{
    Delete_Dependences_Of_Tree(tree);
    IL_FreeTree(tree);
}

bool ReducIsRefOf(const ILNode* n, const Object* o)
{
    return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n) && RP(n)->Object == o;
}
