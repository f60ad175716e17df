#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"

namespace {

using WalkTest = IrFixture;

std::vector<ILNode*> g_order;
void record(ILNode* n) { g_order.push_back(n); }

/* MINUS(ADD(ID, list(CONST, TEMP, CONV(ID)))) and a ternary beside it, under
 * a list: every shape the walks tell apart. */
ILNode* mixed_tree()
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, IL_NewNode(IL_CONST));
    IL_ListAppend(list, IL_NewNode(IL_TEMP));
    IL_ListAppend(list, IrFixture::unary(IL_CONV, IL_NewNode(IL_ID)));
    ILNode* top = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(top, IrFixture::unary(IL_MINUS, IrFixture::binary(IL_ADD, IL_NewNode(IL_ID), list)));
    ILNode* cond = IL_NewNode(IL_BIT_INDEX);
    for (int i = 1; i <= 3; ++i) {
        ILNode* op = IL_NewNode(IL_TEMP);
        IL_SetOp(cond, i, op);
        IL_SetParent(op, cond);
    }
    IL_ListAppend(top, cond);
    return top;
}

TEST_F(WalkTest, VisitsTheNodesInTheOrderOfTheTreeWalks)
{
    ILNode* t = mixed_tree();
    ASSERT_EQ(IL_Shape(IL_ListFirst(t)), IL_SHAPE_UNARY);
    ASSERT_EQ(IL_Shape(IL_ListLast(t)), IL_SHAPE_TERNARY);
    struct Case {
        const char* name;
        void (*old_walk)(ILNode*, ILVisitor);
        void (*new_walk)(ILNode*, std::vector<ILNode*>*);
    } cases[] = {
        {"pre", IL_WalkTreePreOrder,
         [](ILNode* r, std::vector<ILNode*>* v) { IL_VisitPreOrder(r, [&](ILNode* n) { v->push_back(n); }); }},
        {"post", IL_WalkTreePostOrder,
         [](ILNode* r, std::vector<ILNode*>* v) { IL_VisitPostOrder(r, [&](ILNode* n) { v->push_back(n); }); }},
        {"any", IL_WalkTreePreOrder, [](ILNode* r, std::vector<ILNode*>* v) {
             IL_AnyNode(r, [&](const ILNode* n) {
                 v->push_back(const_cast<ILNode*>(n));
                 return false;
             });
         }},
    };
    for (const Case& c : cases) {
        g_order.clear();
        c.old_walk(t, record);
        std::vector<ILNode*> got;
        c.new_walk(t, &got);
        EXPECT_EQ(got.size(), 13u) << c.name;
        EXPECT_EQ(got, g_order) << c.name;
    }
}

TEST_F(WalkTest, ChildrenAreOperandsOrElementsAndAnyStopsAtTheFirst)
{
    ILNode* t = mixed_tree();
    ILNode* neg = IL_ListFirst(t);
    ILNode* add = IL_Op(neg, 1);
    ILNode* list = IL_Op(add, 2);
    struct Case {
        ILNode* node;
        std::vector<ILNode*> children;
    } cases[] = {
        {neg, {add}},
        {add, {IL_Op(add, 1), list}},
        {list, {IL_ListFirst(list), IL_NextElement(IL_ListFirst(list)), IL_ListLast(list)}},
        {IL_ListLast(t), {IL_Op(IL_ListLast(t), 1), IL_Op(IL_ListLast(t), 2), IL_Op(IL_ListLast(t), 3)}},
        {IL_Op(add, 1), {}},
    };
    for (const Case& c : cases) {
        std::vector<ILNode*> got;
        IL_ForEachChild(c.node, [&](ILNode* n) { got.push_back(n); });
        EXPECT_EQ(got, c.children) << IL_KindName(IL_Kind(c.node));
        std::vector<ILNode*> reversed;
        IL_ForEachChildRightToLeft(c.node, [&](ILNode* n) { reversed.push_back(n); });
        if (IL_Shape(c.node) != IL_SHAPE_LIST) std::reverse(got.begin(), got.end());
        EXPECT_EQ(reversed, got) << IL_KindName(IL_Kind(c.node));
        std::vector<ILNode*> at;
        std::vector<int> operands, numbered;
        IL_ForEachChildAt(c.node, [&](ILNode* n, int operand) {
            at.push_back(n);
            operands.push_back(operand);
        });
        for (size_t i = 0; i < c.children.size(); ++i)
            numbered.push_back(IL_Shape(c.node) == IL_SHAPE_LIST ? 0 : (int)i + 1);
        EXPECT_EQ(at, c.children) << IL_KindName(IL_Kind(c.node));
        EXPECT_EQ(operands, numbered) << IL_KindName(IL_Kind(c.node));
        int asked = 0;
        const bool found = IL_AnyChild(c.node, [&](const ILNode*) { return ++asked == 2; });
        EXPECT_EQ(found, c.children.size() >= 2);
        EXPECT_EQ(asked, c.children.size() >= 2 ? 2 : (int)c.children.size());
    }
    EXPECT_TRUE(IL_AnyNode(t, [](const ILNode* n) { return IL_Kind(n) == IL_CONV; }));
    EXPECT_FALSE(IL_AnyNode(t, [](const ILNode* n) { return IL_Kind(n) == IL_MUL; }));
    EXPECT_FALSE(IL_AnyNode(nullptr, [](const ILNode*) { return true; }));
}

TEST_F(WalkTest, AVisitorMayFreeTheElementItIsGiven)
{
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    for (int i = 0; i < 3; ++i)
        IL_ListAppend(list, IL_NewNode(IL_TEMP));
    int freed = 0;
    IL_ForEachChild(list, [&](ILNode* e) {
        IL_FreeTree(e);
        ++freed;
    });
    EXPECT_EQ(freed, 3);
    EXPECT_EQ(IL_ListFirst(list), nullptr);
}

TEST_F(WalkTest, PairsWalkTwoTreesSideBySide)
{
    ILNode* a = mixed_tree();
    ILNode* b = mixed_tree();
    ILNode* shorter = mixed_tree();
    IL_FreeTree(IL_ListLast(IL_Op(IL_Op(IL_ListFirst(shorter), 1), 2)));
    const auto same = [](const ILNode* x, const ILNode* y) {
        const auto walk = [](const auto& self, const ILNode* p, const ILNode* q) -> bool {
            if (!p || !q)
                return p == q;
            return IL_Kind(p) == IL_Kind(q) && IL_AllChildPairs(p, q, [&](const ILNode* m, const ILNode* n) {
                       return self(self, m, n);
                   });
        };
        return walk(walk, x, y);
    };
    EXPECT_TRUE(same(a, b));
    /* a list one element short, and a list one element long */
    EXPECT_FALSE(same(a, shorter));
    EXPECT_FALSE(same(shorter, a));
    /* the first differing pair ends the walk */
    int asked = 0;
    EXPECT_FALSE(IL_AllChildPairs(IL_ListLast(a), IL_ListLast(b), [&](const ILNode*, const ILNode*) {
        return ++asked < 2;
    }));
    EXPECT_EQ(asked, 2);
    /* a leaf has no pairs; a pair's visitor may free the second list's element */
    EXPECT_TRUE(IL_AllChildPairs(IL_Op(IL_Op(IL_ListFirst(a), 1), 1), nullptr,
                                 [](const ILNode*, const ILNode*) { return false; }));
    int freed = 0;
    EXPECT_TRUE(IL_AllChildPairs(a, b, [&](ILNode*, ILNode* y) {
        IL_FreeTree(y);
        return ++freed > 0;
    }));
    EXPECT_EQ(freed, 2);
}

/* The kinds of a tree in pre-order, with 0 for an empty operand. */
std::vector<int32_t> kinds_of(const ILNode* root)
{
    std::vector<int32_t> k;
    const auto walk = [&](const auto& self, const ILNode* n) -> void {
        k.push_back(n ? IL_Kind(n) : 0);
        if (n)
            IL_ForEachChild(n, [&](const ILNode* c) { self(self, c); });
    };
    walk(walk, root);
    return k;
}

TEST_F(WalkTest, CopyChildrenHangsEachCopyAndLeavesOutWhatGivesNone)
{
    ILNode* t = mixed_tree();
    IL_SetOp(IL_ListLast(t), 2, nullptr); /* an empty operand: not asked of copy */
    struct Case {
        const char* name;
        bool (*left_out)(const ILNode* child, int operand);
        std::vector<int32_t> kinds;
    } cases[] = {
        {"all", [](const ILNode*, int) { return false; },
         {IL_ARG_LIST, IL_MINUS, IL_ADD, IL_ID, IL_ARG_LIST, IL_CONST, IL_TEMP, IL_CONV, IL_ID, IL_BIT_INDEX, IL_TEMP, 0,
          IL_TEMP}},
        {"no constant element", [](const ILNode* c, int operand) { return operand == 0 && IL_Kind(c) == IL_CONST; },
         {IL_ARG_LIST, IL_MINUS, IL_ADD, IL_ID, IL_ARG_LIST, IL_TEMP, IL_CONV, IL_ID, IL_BIT_INDEX, IL_TEMP, 0, IL_TEMP}},
        {"no third operand", [](const ILNode*, int operand) { return operand == 3; },
         {IL_ARG_LIST, IL_MINUS, IL_ADD, IL_ID, IL_ARG_LIST, IL_CONST, IL_TEMP, IL_CONV, IL_ID, IL_BIT_INDEX, IL_TEMP, 0,
          0}},
    };
    for (const Case& c : cases) {
        std::vector<const ILNode*> asked;
        const auto copy = [&](const auto& self, const ILNode* n) -> ILNode* {
            ILNode* to = IL_NewNode(IL_Kind(n));
            IL_CopyChildren(n, to, [&](const ILNode* child, int operand) -> ILNode* {
                asked.push_back(child);
                return c.left_out(child, operand) ? nullptr : self(self, child);
            });
            return to;
        };
        ILNode* got = copy(copy, t);
        EXPECT_EQ(kinds_of(got), c.kinds) << c.name;
        EXPECT_EQ(std::count(asked.begin(), asked.end(), nullptr), 0) << c.name;
        /* every copy hangs under the node it was made for */
        IL_VisitPreOrder(got, [&](ILNode* n) {
            IL_ForEachChild(n, [&](ILNode* child) {
                if (child) {
                    EXPECT_EQ(IL_ParentThroughLinks(child), n) << c.name;
                }
            });
        });
    }
    EXPECT_EQ(kinds_of(IL_CopyTree(t)), cases[0].kinds);
}

TEST_F(WalkTest, PreOrderTakesALongChainOfLastOperandsWithoutDeepRecursion)
{
    /* MINUS(MINUS(... ID)) 300,000 deep: a call per level would overflow the stack */
    ILNode* t = IL_NewNode(IL_ID);
    const int depth = 300000;
    for (int i = 0; i < depth; ++i)
        t = unary(IL_MINUS, t);
    int visited = 0;
    const ILNode* last = nullptr;
    IL_VisitPreOrder(static_cast<const ILNode*>(t), [&](const ILNode* n) {
        ++visited;
        last = n;
    });
    EXPECT_EQ(visited, depth + 1);
    EXPECT_EQ(IL_Kind(last), IL_ID);
}

TEST_F(WalkTest, RangesFollowTheChains)
{
    std::vector<int> got;
    for (BBlock* b : IL_SequenceBlocks(&func))
        got.push_back(b->Number);
    EXPECT_EQ(got, chain());
    /* depth-first order is not the sequence: END before the prologue */
    ExtendedBBlock ext[3]{};
    BBlock* dfn[3] = {start, end, pro};
    for (int i = 0; i < 3; ++i) {
        dfn[i]->Ext = &ext[i];
        ext[i].DFN_Next = i < 2 ? dfn[i + 1] : nullptr;
    }
    Scope scope{};
    scope.DFN_FirstBB = start;
    got.clear();
    for (BBlock* b : IL_DfnBlocks(&scope))
        got.push_back(b->Number);
    EXPECT_EQ(got, (std::vector<int>{start->Number, end->Number, pro->Number}));
    for (BBlock* b : dfn)
        b->Ext = nullptr;
    ILNode* s1 = binary(IL_ASSIGN, leaf(IL_ID), leaf(IL_TEMP));
    ILNode* s2 = binary(IL_ASSIGN, leaf(IL_ID), leaf(IL_TEMP));
    BBlock_InsertStmt(nullptr, s1, pro, 0);
    BBlock_InsertStmt(nullptr, s2, pro, 0);
    ILNode* h1 = IL_GetStmtHead(s1);
    ILNode* h2 = IL_GetStmtHead(s2);
    std::vector<ILNode*> stmts;
    for (ILNode* h : IL_Stmts(pro))
        stmts.push_back(h);
    EXPECT_EQ(stmts, (std::vector<ILNode*>{h1, h2}));
    int none = 0;
    for (ILNode* e : IL_Elements(nullptr)) {
        (void)e;
        ++none;
    }
    EXPECT_EQ(none, 0);
}

TEST_F(WalkTest, RewriteBuildsAnOperationOfTheTypeAndTakesThePlace)
{
    /* MINUS(ADD(a, b)) becomes MINUS(SUB(b, a)) with ADD's type */
    ILNode* a = leaf(IL_TEMP);
    ILNode* b = leaf(IL_TEMP);
    ILNode* add = binary(IL_ADD, a, b);
    IL_SetNodeType(add, 0x400005u, (uint32_t)ATTR_KIND_INTEGER);
    ILNode* neg = unary(IL_MINUS, add);
    ILNode* sub = IL_NewOperationLike(IL_SUB, add, b, a);
    EXPECT_EQ(IL_Op(add, 1), nullptr);
    EXPECT_EQ(IL_Op(sub, 1), b);
    EXPECT_EQ(IL_Op(sub, 2), a);
    EXPECT_EQ(IL_Parent(a), sub);
    EXPECT_EQ(IL_GetNodeType(sub).Attribute, 0x400005u);
    EXPECT_EQ(IL_ReplaceNode(add, sub), sub);
    EXPECT_EQ(IL_Op(neg, 1), sub);
    EXPECT_EQ(IL_Parent(sub), neg);
    /* a node gives way to its own operand */
    EXPECT_EQ(IL_ReplaceNode(sub, b), b);
    EXPECT_EQ(IL_Op(neg, 1), b);
    EXPECT_EQ(IL_Parent(b), neg);
}

} // namespace
