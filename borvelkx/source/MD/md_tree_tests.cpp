/*
 * Leaf and block tests that the copy-propagation checks share with the
 * low-level local optimizations: which register a leaf is bound to, and whether
 * a block's statements touch memory.
 */
#include "MD/md.h"
#include "MD/md_neighbours.h"
#include "MD/md_regs.h"
#include "IL_Tree/node_mgr.h"

int isR0Leaf(const ILNode* leaf) { return leaf && MD_GetRegisterNumberOfLeaf(leaf) == LILREG_R0 ? 1 : 0; }

int isR0orR1Leaf(const ILNode* leaf)
{
    if (!leaf)
        return 0;
    const int32_t reg = MD_GetRegisterNumberOfLeaf(leaf);
    return reg == LILREG_R0 || reg == LILREG_R1 ? 1 : 0;
}

namespace {

bool IsMemoryKind(int32_t kind)
{
    switch (kind) {
    case IL_LOAD:
    case IL_STORE:
    case IL_PREFETCH:
    case IL_LIL_MEM:
    case IL_MEM_DIRECT:
    case IL_POSTSTORE:
    case IL_PRELOAD:
    case IL_STACK_LOAD:
    case IL_STACK_STORE:
        return true;
    default:
        return false;
    }
}

/* Pre-order search of a tree for a node of which the test holds. */
template <class Test> bool TreeHas(const ILNode* n, Test test)
{
    if (!n)
        return false;
    const int32_t kind = IL_Kind(n);
    if (test(kind))
        return true;
    switch (IL_ShapeOfKind(kind)) {
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        for (int i = 1; i <= IL_ShapeOfKind(kind) - IL_SHAPE_LEAF; ++i)
            if (TreeHas(IL_Op(n, i), test))
                return true;
        return false;
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            if (TreeHas(e, test))
                return true;
        return false;
    default:
        return false;
    }
}

} // namespace

int treeHasMemoryAccess(const ILNode* statement_list) { return TreeHas(statement_list, IsMemoryKind) ? 1 : 0; }

int treeHasCall(const ILNode* tree)
{
    return TreeHas(tree, [](int32_t kind) { return kind == IL_CALL || kind == IL_MACHINE_CALL; }) ? 1 : 0;
}

int treeHasPlainRegLeaf(const ILNode* tree, int32_t reg)
{
    if (!tree)
        return 0;
    const int32_t kind = IL_Kind(tree);
    if (kind == IL_REG)
        return MD_GetRegisterNumberOfLeaf(tree) == reg ? 1 : 0;
    switch (IL_ShapeOfKind(kind)) {
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        for (int i = 1; i <= IL_ShapeOfKind(kind) - IL_SHAPE_LEAF; ++i)
            if (treeHasPlainRegLeaf(IL_Op(tree, i), reg))
                return 1;
        return 0;
    case IL_SHAPE_LIST:
        for (const ILNode* e = IL_ListFirst(tree); e; e = IL_NextElement(e))
            if (treeHasPlainRegLeaf(e, reg))
                return 1;
        return 0;
    default:
        return 0;
    }
}
