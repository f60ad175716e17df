/*
 * Folding of indirect addresses: an INDIRECT whose address is the ADDRESS of
 * an expression of its own type, *(&X), becomes X itself.  At most one such
 * node is folded per statement and run.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/moptcom.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

bool simple_scalar_or_pointer(const ILNode* n)
{
    const int32_t c = NodeAttrCode(n);
    return (c >= 1 && c <= 7) || c == ATTR_FLOAT_4 || c == ATTR_FLOAT_8 ||
           (IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER);
}

/* The kind of a reference is given to the references that depend on it. */
void copy_ref_kind_to_aliases(ILNode* n)
{
    if (!Hopt_IsOptVarNode(n) || !RP(n) || RP_Type(RP(n)) != TRUE_REF)
        return;
    const int32_t kind = RP_Kind(RP(n));
    for (ILNode* a = RP(n)->AliasChain; a && a != n; a = RP(a) ? RP(a)->AliasChain : nullptr)
        if (RP(a))
            RP_SetKind(RP(a), kind);
}

void walk_pre_order(ILNode* n)
{
    if (!n)
        return;
    copy_ref_kind_to_aliases(n);
    IL_ForEachChild(n, [](ILNode* c) { walk_pre_order(c); });
}

bool qualifies(const ILNode* n)
{
    if (IL_Kind(n) != IL_INDIRECT)
        return false;
    const ILNode* p = IL_ParentThroughLinks(n);
    if (!p || IL_Kind(p) == IL_BITFIELD || IL_Op(n, 2))
        return false;
    if ((((uint32_t)IL_Word(n, 3) >> 1) & 7u) != 0 || IL_Word32(n, IL_WORD_BYTE) != 0)
        return false;
    if (!simple_scalar_or_pointer(n))
        return false;
    const ILNode* a = IL_Op(n, 1);
    if (!a || IL_Kind(a) != IL_ADDRESS || !IL_Op(a, 1))
        return false;
    const ILNode* x = IL_Op(a, 1);
    if (NodeAttrCode(x) != NodeAttrCode(n))
        return false;
    return !TreeHasUnoptimizableRef(n) || TreeHasUnoptimizableRef(x);
}

} // namespace

bool foldIndirectAddress(ILNode* n)
{
    if (!n)
        return false;
    if (qualifies(n)) {
        ILNode* x = IL_Op(IL_Op(n, 1), 1);
        IL_DetachNode(x);
        IL_SwapNodes(n, x);
        IL_FreeTree(n);
        Register_RefPoints_Of_Tree(x);
        walk_pre_order(x);
        Hopt_RegisterTreeToReanalyze(x);
        return true;
    }
    if (!IL_HasWalkableShape(n)) LogicalError("MOPT/Pattern", __LINE__, 1, "オペランドの数が変", nullptr);
    return IL_AnyChild(n, foldIndirectAddress);
}

void IndirectAddressFolding(void)
{
    if (!current_scope)
        return;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1))
                foldIndirectAddress(s);
            h = next;
        }
    }
    Reanalyze_Registered_Objects();
}
