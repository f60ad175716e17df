/*
 * The block of a node asked of many nodes at once.
 */
#ifndef BORVELKX_IL_TREE_BLOCK_MEMO_H
#define BORVELKX_IL_TREE_BLOCK_MEMO_H

#include <unordered_map>
#include <vector>

struct BBlock;
struct ILNode;

/* IL_GetBBlockOfNode asked of many nodes of trees that do not change while it
 * lives: a climb stops at the first node an earlier climb passed, so the
 * nodes of a deep tree cost its size, not its depth each. */
class IL_BlockOfNodeMemo {
public:
    BBlock* of(const ILNode* node);

private:
    std::unordered_map<const ILNode*, BBlock*> known_;
    std::vector<const ILNode*> path_;
};

#endif
