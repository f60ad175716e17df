/*
 * The inliner's walks.  Over a tree: every node, children first.  A node of a
 * shape the walk does not know is the caller's internal error at
 * `error_line` (each caller reports under its own file).  Over a block: every
 * statement head, the next one read first so that the visitor may move or
 * remove the one it is given.
 */
#pragma once

#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"

template <class E, class F> void InlineWalkTree(ILNode* n, int error_line, E&& error, F&& f)
{
    if (!n)
        return;
    if (!IL_HasWalkableShape(n))
        error(error_line, "子供の数がおかしい");
    IL_ForEachChild(n, [&](ILNode* c) { InlineWalkTree(c, error_line, error, f); });
    f(n);
}

template <class F> void InlineEachStmt(BBlock* b, F&& f)
{
    if (!b->Stmt)
        return;
    for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
        ILNode* next = IL_NextElement(h);
        f(h);
        h = next;
    }
}
