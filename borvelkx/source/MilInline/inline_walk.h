/*
 * The inliner's walks.  Over a tree: every node, children first.  A node of a
 * shape the walk does not know is the caller's internal error at
 * `error_line` (each caller reports under its own file).  Over a block: every
 * statement head, the next one read first so that the visitor may move or
 * remove the one it is given.
 */
#pragma once

#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"

template <class E, class F> void InlineWalkTree(ILNode* n, int error_line, E&& error, F&& f)
{
    if (!n)
        return;
    switch (IL_Shape(n)) {
    case IL_SHAPE_LEAF:
        break;
    case IL_SHAPE_UNARY:
    case IL_SHAPE_BINARY:
    case IL_SHAPE_TERNARY:
        for (int i = 1; i < IL_Shape(n); ++i)
            InlineWalkTree(IL_Op(n, i), error_line, error, f);
        break;
    case IL_SHAPE_LIST:
        for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
            InlineWalkTree(e, error_line, error, f);
        break;
    default:
        error(error_line, "子供の数がおかしい");
    }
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
