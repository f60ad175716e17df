/*
 * The parallelizer's IL node constructors and its deferred-free list.
 */
#include "Parallelize/par_build.h"

#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_records.h"

namespace {

struct DeferredCell {
    ILNode* tree;
    DeferredCell* next;
};

DeferredCell* deferred_head = nullptr;

void link_operand(ILNode* node, int i, ILNode* op)
{
    IL_SetOp(node, i, op);
    if (op)
        IL_SetParent(op, node);
}

void copy_type(ILNode* node, const ILNode* from)
{
    const TypePair t = IL_GetNodeType(from);
    IL_SetNodeType(node, t.Attribute, t.TypeCode);
}

} // namespace

ILNode* Par_NewUnaryNode(int32_t kind, ILNode* op1)
{
    ILNode* n = IL_NewNode(kind);
    link_operand(n, 1, op1);
    return n;
}

ILNode* Par_NewBinaryNode(int32_t kind, ILNode* op1, ILNode* op2)
{
    ILNode* n = IL_NewNode(kind);
    link_operand(n, 1, op1);
    link_operand(n, 2, op2);
    return n;
}

ILNode* Par_NewTypedUnaryNode(int32_t kind, ILNode* op1)
{
    ILNode* n = Par_NewUnaryNode(kind, op1);
    copy_type(n, op1);
    return n;
}

ILNode* Par_NewTypedBinaryNode(int32_t kind, ILNode* op1, ILNode* op2)
{
    ILNode* n = Par_NewBinaryNode(kind, op1, op2);
    copy_type(n, op1);
    return n;
}

ILNode* Par_NewBarrierNode(int32_t code, bool flag_a, bool flag_b)
{
    ILNode* n = IL_NewNode(IL_BARRIER);
    uint32_t h = IL_Header(n) & ~(0x1Fu << 10);
    h |= ((uint32_t)code & 7u) << 12;
    if (flag_a)
        h |= 1u << 11;
    if (flag_b)
        h |= 1u << 10;
    IL_SetHeader(n, h);
    return n;
}

void Par_DeferFreeTree(ILNode* tree)
{
    auto* cell = static_cast<DeferredCell*>(AllocSectionMemZero(PAR_MemSection, (int32_t)sizeof(DeferredCell)));
    cell->tree = tree;
    cell->next = deferred_head;
    deferred_head = cell;
}

void Par_FreeDeferredTrees(void)
{
    for (DeferredCell* c = deferred_head; c; c = c->next) {
        IL_DetachNode(c->tree);
        IL_WalkTreePostOrder(c->tree, IL_FreeNode);
    }
    deferred_head = nullptr;
}
