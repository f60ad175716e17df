/*
 * Operand access by number and the shape assertions.
 */
#include "IL_Tree/NodeHeaders/node_entry.h"

#include "BackMain/logical_error.h"

ILNode* IL_GetOperand(const ILNode* node, int32_t n)
{
    const int32_t shape = IL_Shape(node);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY)
        return n >= 1 && n <= shape - 1 ? IL_Op(node, n) : nullptr;
    if (shape == IL_SHAPE_LIST) {
        if (n < 1)
            return nullptr;
        ILNode* e = IL_ListFirst(node);
        for (int32_t i = 1; e && i < n; ++i)
            e = IL_NextElement(e);
        return e;
    }
    return nullptr;
}

void IL_AssertTernary(const ILNode* node)
{
    if (IL_Shape(node) != IL_SHAPE_TERNARY)
        LogicalError(__FILE__, __LINE__, 1, "3子を持たないノードが指定された", nullptr);
}

void IL_AssertBinary(const ILNode* node)
{
    const int32_t s = IL_Shape(node);
    if (s != IL_SHAPE_BINARY && s != IL_SHAPE_TERNARY)
        LogicalError(__FILE__, __LINE__, 1, "2子を持たないノードが指定された", nullptr);
}

void IL_AssertUnary(const ILNode* node)
{
    const int32_t s = IL_Shape(node);
    if (s < IL_SHAPE_UNARY || s > IL_SHAPE_TERNARY)
        LogicalError(__FILE__, __LINE__, 1, "1子を持たないノードが指定された", nullptr);
}

void IL_AssertList(const ILNode* node)
{
    if (IL_Shape(node) != IL_SHAPE_LIST)
        LogicalError(__FILE__, __LINE__, 1, "可変子を持たないノードが指定された", nullptr);
}
