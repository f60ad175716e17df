/*
 * Rewrites the MINUS of a 16-byte real as a SUB from the constant -0.0. The SUB is not turned into
 * a library call here: NeedsQuadLibCall accepts SUB but not MINUS, so this rewrite has to come
 * before ExpandQuadOperation sees the expression.
 */
#include "ParamExpand/quad_negation.h"

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "ParamExpand/expand_tools.h"

#define QuadError(text) LogicalError("ParamExpand/QuadLib", __LINE__, 1, (text), nullptr)

namespace {

// Pointers and structures are turned away before their attribute is read as a number type.
bool IsQuadReal(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE))
        return false;
    return Attr_CodeOfType(t) == ATTR_FLOAT_16;
}

} // namespace

ILNode* ExpandQuadNegation(ILNode* node)
{
    if (!node || IL_Kind(node) != IL_MINUS || !IsQuadReal(node))
        return nullptr;
    ILNode* operand = IL_Op(node, 1);
    if (!operand || Attr_CodeOfType(IL_GetNodeType(operand)) != ATTR_FLOAT_16)
        QuadError("MINUSノードの型が子どもの型と等しくない。");
    /* -0.0 - x, not 0.0 - x: the negation of +0.0 is -0.0, and 0.0 - 0.0
     * would be +0.0.  The first eight bytes hold the double -0.0. */
    ILNode* zero = PE_MakeFloatConst(ATTR_FLOAT_16, 0u, 0x80000000u);
    ILNode* sub = IL_NewOperationLike(IL_SUB, node, zero, operand);
    return IL_ReplaceNode(node, sub);
}
