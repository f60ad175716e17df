/*
 * Walks and ranges over the IL.
 *
 * The children of a node are the operands of a unary, binary or ternary node,
 * in order, or the elements of a list node; a leaf has none.  Every walk here
 * visits them in that order unless its name gives another (right to left,
 * reverse, to the list's last, two trees side by side), so a pass written on
 * these sees the nodes in the order the tree's own walks do
 * (IL_WalkTreePreOrder, IL_WalkTreePostOrder).
 * A list's next element is read before its element is visited, so a visitor
 * may detach or free the node it is given.  A node of any other shape has no
 * children to these walks: a caller that must refuse one asks
 * IL_HasWalkableShape first.
 *
 * The ranges give a block's statements, a function's blocks in sequence and a
 * scope's blocks in depth-first order to a range-for; they read the next one
 * after the loop body, as the hand-written loops do.
 */
#ifndef BORVELKX_IL_TREE_IL_WALK_H
#define BORVELKX_IL_TREE_IL_WALK_H

#include <type_traits>
#include <vector>

#include "IL_Tree/node_mgr.h"

/* A leaf, an operation of one to three operands, or a list. */
inline bool IL_HasWalkableShape(const ILNode* n)
{
    const int32_t shape = IL_Shape(n);
    return shape >= IL_SHAPE_LEAF && shape <= IL_SHAPE_LIST;
}

/* Calls f(child, i) on each child of n with its place: i is the operand's
 * number for an operation, 0 for each element of a list (the numbering of
 * IL_CopyChildren).  For the walks whose rule depends on which operand a
 * child is; the operand is read when its turn comes, so f may replace the
 * operands it has been given. */
template <class F> void IL_ForEachChildAt(const ILNode* n, F&& f)
{
    const int32_t shape = IL_Shape(n);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        for (int i = 1; i < shape; ++i)
            f(IL_Op(n, i), i);
    } else if (shape == IL_SHAPE_LIST) {
        for (ILNode* e = IL_ListFirst(n); e;) {
            ILNode* next = IL_NextElement(e);
            f(e, 0);
            e = next;
        }
    }
}

/* Calls f(child) on each child of n; a null operand is passed as it is. */
template <class F> void IL_ForEachChild(const ILNode* n, F&& f)
{
    IL_ForEachChildAt(n, [&](ILNode* child, int) { f(child); });
}

/* The same children with their places, the operands last to first (a list's
 * elements still first to last, each with 0): the order of the walks that take
 * an operation right to left. */
template <class F> void IL_ForEachChildAtRightToLeft(const ILNode* n, F&& f)
{
    const int32_t shape = IL_Shape(n);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        for (int i = shape - 1; i >= 1; --i) f(IL_Op(n, i), i);
    } else if (shape == IL_SHAPE_LIST) {
        for (ILNode* e = IL_ListFirst(n); e;) {
            ILNode* next = IL_NextElement(e);
            f(e, 0);
            e = next;
        }
    }
}

template <class F> void IL_ForEachChildRightToLeft(const ILNode* n, F&& f)
{
    IL_ForEachChildAtRightToLeft(n, [&](ILNode* child, int) { f(child); });
}

/* Every child last to first, a list's elements too: the order of a walk that
 * meets the uses after a definition before the definition (a backward data
 * flow).  The elements are gathered first, so f may change the list. */
template <class F> void IL_ForEachChildReverse(const ILNode* n, F&& f)
{
    if (!IL_IsList(n)) {
        IL_ForEachChildRightToLeft(n, f);
        return;
    }
    std::vector<ILNode*> elements;
    for (ILNode* e = IL_ListFirst(n); e; e = IL_NextElement(e))
        elements.push_back(e);
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        f(*it);
}

/* The children in order, a list's elements only up to the one the list names
 * as its last: a list whose last link still leads on (a statement list being
 * cut, a list built by hand) is not followed past its end. */
template <class F> void IL_ForEachChildToLast(const ILNode* n, F&& f)
{
    if (!IL_IsList(n)) {
        IL_ForEachChild(n, f);
        return;
    }
    const ILNode* last = IL_ListLast(n);
    for (ILNode* e = IL_ListFirst(n); e;) {
        ILNode* next = e == last ? nullptr : IL_NextElement(e);
        f(e);
        e = next;
    }
}

/* The elements of a list for a reader that must survive a broken tree (a
 * dump): first to the list's last, f(e) saying whether to go on past e.  A
 * second cursor follows at half the speed; meeting it again means the chain
 * runs in a circle without reaching the last element, and the walk stops
 * with false. */
template <class F> bool IL_ForEachElementGuarded(const ILNode* list, F&& f)
{
    const ILNode* last = IL_ListLast(list);
    const ILNode* slow = IL_ListFirst(list);
    int32_t steps = 0;
    for (const ILNode* e = IL_ListFirst(list); e;) {
        if (!f(e) || e == last)
            return true;
        e = IL_NextElement(e);
        if (++steps % 2 == 0 && slow)
            slow = IL_NextElement(slow);
        if (e && e == slow)
            return false;
    }
    return true;
}

/* Child k of n, counted from 1: an operand of an operation, an element of a
 * list; none past the last, for a leaf or for k below 1. */
inline ILNode* IL_NthChild(const ILNode* n, int32_t k)
{
    if (!n || k < 1)
        return nullptr;
    if (IL_IsList(n)) {
        ILNode* e = IL_ListFirst(n);
        for (int32_t i = 1; e && i < k; ++i)
            e = IL_NextElement(e);
        return e;
    }
    return k <= IL_OperandCount(n) ? IL_Op(n, k) : nullptr;
}

/* Whether f(child) holds for some child of n; stops at the first that does. */
template <class F> bool IL_AnyChild(const ILNode* n, F&& f)
{
    const int32_t shape = IL_Shape(n);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        for (int i = 1; i < shape; ++i)
            if (f(IL_Op(n, i)))
                return true;
    } else if (shape == IL_SHAPE_LIST) {
        for (ILNode* e = IL_ListFirst(n); e;) {
            ILNode* next = IL_NextElement(e);
            if (f(e))
                return true;
            e = next;
        }
    }
    return false;
}

/* Every node of the tree, each before its children; null visits nothing.  The
 * last operand is taken in place rather than by a call, so that a long chain
 * of last operands does not deepen the recursion.  Node is ILNode or const
 * ILNode, as the visitor wants it. */
template <class Node, class F> void IL_VisitPreOrder(Node* root, F&& f)
{
    while (root) {
        f(root);
        const int32_t shape = IL_Shape(root);
        if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
            for (int i = 1; i < shape - 1; ++i)
                IL_VisitPreOrder(static_cast<Node*>(IL_Op(root, i)), f);
            root = IL_Op(root, shape - 1);
            continue;
        }
        if (shape == IL_SHAPE_LIST)
            for (Node* e = IL_ListFirst(root); e;) {
                Node* next = IL_NextElement(e);
                IL_VisitPreOrder(e, f);
                e = next;
            }
        return;
    }
}

/* Every node of the tree, each after its children. */
template <class F> void IL_VisitPostOrder(ILNode* root, F&& f)
{
    if (!root)
        return;
    IL_ForEachChild(root, [&](ILNode* c) { IL_VisitPostOrder(c, f); });
    f(root);
}

/* Whether f holds for some node of the tree, asked in pre-order; stops at the
 * first that does. */
template <class F> bool IL_AnyNode(const ILNode* root, F&& f)
{
    if (!root)
        return false;
    if (f(root))
        return true;
    return IL_AnyChild(root, [&](const ILNode* c) { return IL_AnyNode(c, f); });
}

/* Whether f(x, y) holds for each pair of children of a and b taken side by
 * side: the operands of one number, a list's elements in step, each pair's
 * next elements read before f is called; lists of different lengths do not
 * pair.  The shape is a's: a caller compares the nodes themselves first. */
template <class F> bool IL_AllChildPairs(const ILNode* a, const ILNode* b, F&& f)
{
    const int32_t shape = IL_Shape(a);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        for (int i = 1; i < shape; ++i)
            if (!f(IL_Op(a, i), IL_Op(b, i)))
                return false;
    } else if (shape == IL_SHAPE_LIST) {
        ILNode* x = IL_ListFirst(a);
        ILNode* y = IL_ListFirst(b);
        while (x && y) {
            ILNode* next_x = IL_NextElement(x);
            ILNode* next_y = IL_NextElement(y);
            if (!f(x, y))
                return false;
            x = next_x;
            y = next_y;
        }
        return !x && !y;
    }
    return true;
}

/* The pairs of children of a and b side by side, the operands last to first
 * with their numbers, a list's elements in step first to last with 0; f(x, y,
 * operand) is asked of each until one does not hold.  Lists of different
 * lengths do not pair, and then no pair is asked: a visitor that records what
 * it sees records nothing of two lists that cannot match.  The shape is a's. */
template <class F> bool IL_AllChildPairsRightToLeft(const ILNode* a, const ILNode* b, F&& f)
{
    const int32_t shape = IL_Shape(a);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        for (int i = shape - 1; i >= 1; --i)
            if (!f(IL_Op(a, i), IL_Op(b, i), i))
                return false;
    } else if (shape == IL_SHAPE_LIST) {
        if (IL_ListLength(a) != IL_ListLength(b))
            return false;
        ILNode* x = IL_ListFirst(a);
        ILNode* y = IL_ListFirst(b);
        for (; x && y; x = IL_NextElement(x), y = IL_NextElement(y))
            if (!f(x, y, 0))
                return false;
    }
    return true;
}

/* Hangs under to, a new node of from's kind, copies of from's children, each
 * made by copy(child, operand) and hung as soon as it is made: operand i of an
 * operation (a null operand stays empty and copy is not asked), or each
 * element of a list in order, with operand 0, appended to to's list.  A copy
 * that gives none leaves its operand empty or its element out.  The copy of a
 * whole tree is copy calling this again for its own node. */
template <class F> void IL_CopyChildren(const ILNode* from, ILNode* to, F&& copy)
{
    const int32_t shape = IL_Shape(from);
    if (shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY) {
        for (int i = 1; i < shape; ++i)
            if (const ILNode* op = IL_Op(from, i))
                if (ILNode* c = copy(op, i)) {
                    IL_SetOp(to, i, c);
                    IL_SetParent(c, to);
                }
    } else if (shape == IL_SHAPE_LIST) {
        for (const ILNode* e = IL_ListFirst(from); e; e = IL_NextElement(e))
            if (ILNode* c = copy(e, 0))
                IL_ListAppend(to, c);
    }
}

/* A chain of records, each reached from the one before by Next. */
template <class T, T* (*Next)(const T*)> class IL_ChainRange {
public:
    class iterator {
    public:
        explicit iterator(T* p) : p_(p) {}
        T* operator*() const { return p_; }
        iterator& operator++()
        {
            p_ = Next(p_);
            return *this;
        }
        bool operator!=(const iterator& o) const { return p_ != o.p_; }

    private:
        T* p_;
    };
    explicit IL_ChainRange(T* first) : first_(first) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(nullptr); }

private:
    T* first_;
};

inline ILNode* IL_NextElementOf(const ILNode* e) { return IL_NextElement(e); }
/* The elements of a list node, first to last. */
inline IL_ChainRange<ILNode, IL_NextElementOf> IL_Elements(const ILNode* list)
{
    return IL_ChainRange<ILNode, IL_NextElementOf>(list ? IL_ListFirst(list) : nullptr);
}

/* The statements of a block (its statement list's heads), first to last. */
template <class Block> IL_ChainRange<ILNode, IL_NextElementOf> IL_Stmts(const Block* b)
{
    return IL_Elements(b->Stmt);
}

template <class Block> Block* IL_SequenceNext(const Block* b) { return b->Sequence; }
template <class Block> Block* IL_DfnNext(const Block* b) { return b->Ext->DFN_Next; }

/* A function's blocks in their sequence. */
template <class Function> auto IL_SequenceBlocks(const Function* f)
{
    using Block = std::remove_pointer_t<decltype(f->FirstBBlock)>;
    return IL_ChainRange<Block, IL_SequenceNext<Block>>(f->FirstBBlock);
}

/* A scope's blocks in depth-first order (the order control flow numbered them). */
template <class Scope> auto IL_DfnBlocks(const Scope* s)
{
    using Block = std::remove_pointer_t<decltype(s->DFN_FirstBB)>;
    return IL_ChainRange<Block, IL_DfnNext<Block>>(s->DFN_FirstBB);
}

#endif
