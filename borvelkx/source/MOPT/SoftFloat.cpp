/*
 * Floating values on a model without registers for them (see soft_float.h).
 */
#include "MOPT/soft_float.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/il_walk.h"

bool IsSoftFloatNode(const ILNode* n)
{
    if (!n || !IL_KindTable[IL_Kind(n)].typed)
        return false;
    const TypePair t = IL_GetNodeType(n);
    if (Attr_KindOfTypeCode(t.TypeCode) != ATTR_KIND_FLOAT)
        return false;
    // The size picks the register file: on a model with FR but no DR registers, a 4-byte value is
    // not soft while an 8-byte one is.
    return Attr_ByteSize(t) > 4 ? !IS_CPU_DR_REG() : !IS_CPU_FR_REG();
}

int32_t SoftFloatRegisters(const ILNode* n)
{
    if (!IsSoftFloatNode(n))
        return 0;
    return Attr_ByteSize(IL_GetNodeType(n)) > 4 ? 2 : 1;
}

namespace {

bool becomes_call(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    if (k == IL_CALL)
        return true;
    const int32_t shape = IL_Shape(n);
    // Address, indirection and assignment nodes do not count by themselves, even with a soft type;
    // TreeHasRuntimeCall still looks at their children.
    if (shape < IL_SHAPE_UNARY || shape > IL_SHAPE_TERNARY || k == IL_BYTE_INDEX || k == IL_SCALE_INDEX ||
        k == IL_INDIRECT || k == IL_ASSIGN)
        return false;
    if (IsSoftFloatNode(n))
        return true;
    // The operands matter even when the result is not soft: a comparison of two soft values may
    // yield an integer.
    for (int i = 1; i < shape; ++i)
        if (IsSoftFloatNode(IL_Op(n, i)))
            return true;
    return false;
}

} // namespace

// The subtree at skip is left out by node identity, so an equal tree elsewhere still counts.
bool TreeHasRuntimeCall(const ILNode* n, const ILNode* skip)
{
    if (!n || n == skip)
        return false;
    if (becomes_call(n))
        return true;
    return IL_AnyChild(n, [&](const ILNode* c) { return TreeHasRuntimeCall(c, skip); });
}

bool StatementsHaveRuntimeCall(const BBlock* b, const ILNode* from, const ILNode* to, const ILNode* skip)
{
    if (!b || !b->Stmt)
        return false;
    // Both ends are exclusive. A null from starts at the block's first statement, and a null to
    // runs to its end.
    for (const ILNode* h = from ? IL_NextElement(from) : IL_ListFirst(b->Stmt); h && h != to; h = IL_NextElement(h))
        if (TreeHasRuntimeCall(IL_Op(h, 1), skip))
            return true;
    return false;
}
