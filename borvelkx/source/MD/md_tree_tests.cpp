/*
 * Leaf and block tests that the copy-propagation checks share with the
 * low-level local optimizations: which register a leaf is bound to, and whether
 * a block's statements touch memory.
 */
#include "MD/md.h"
#include "MD/md_neighbours.h"
#include "MD/md_regs.h"
#include "IL_Tree/il_walk.h"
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

/* Pre-order search of a tree for a node of whose kind the test holds. */
template <class Test> bool TreeHas(const ILNode* n, Test test)
{
    return IL_AnyNode(n, [&](const ILNode* x) { return test(IL_Kind(x)); });
}

} // namespace

int treeHasMemoryAccess(const ILNode* statement_list) { return TreeHas(statement_list, IsMemoryKind) ? 1 : 0; }

int treeHasCall(const ILNode* tree)
{
    return TreeHas(tree, [](int32_t kind) { return kind == IL_CALL || kind == IL_MACHINE_CALL; }) ? 1 : 0;
}

int treeHasPlainRegLeaf(const ILNode* tree, int32_t reg)
{
    return IL_AnyNode(tree, [&](const ILNode* x) {
        return IL_Kind(x) == IL_REG && MD_GetRegisterNumberOfLeaf(x) == reg;
    }) ? 1 : 0;
}
