/* The copy stack: its chunks, erasure while iterating, and which assignments
 * go on which stack. */
#include "BBlock/tests/ir_fixture.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "MOPT/copy_stack.h"

namespace {

// Checks the two stacks of assignments, one for copies and one for constants, by pushing
// hand-built ASSIGN nodes and reading both stacks back. The fixture makes a Scope of its own
// current and hangs the stack record on it, so tests share no entries. CopyStackReset has to come
// before the first push, since until then the stack is unavailable and pushes are dropped.
// copies() and consts() walk a stack from its start and show what is left after pushes, erasures
// and resets.
struct CopyStackTest : IrFixture {
    Scope scope{};
    MemSection* records = nullptr;
    Scope* saved_scope = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&records, "&CopyStackTestRecords");
        saved_scope = current_scope;
        current_scope = &scope;
        Scope_CreateCopyStack(&scope, records);
    }
    void TearDown() override
    {
        // The stack goes while the scope and its records still exist; deleting the section first
        // would leave the scope pointing at freed memory.
        Scope_DeleteCopyStack(&scope);
        current_scope = saved_scope;
        // AssignmentsGoOnTheirStack leaves both options as its last row set them, so they are
        // cleared here for the tests that follow.
        opt_mopt_copy_addr_node = opt_mopt_copy_conv_node = 0;
        DeleteMemSection(records);
        IrFixture::TearDown();
    }
    static ILNode* var(int kind = IL_OPT_TEMP) { return IL_NewNode(kind); }
    static ILNode* node(int kind, ILNode* a, ILNode* b = nullptr)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        if (b) {
            IL_SetOp(n, 2, b);
            IL_SetParent(b, n);
        }
        return n;
    }
    static ILNode* assign(ILNode* value, ILNode* target = nullptr) { return node(IL_ASSIGN, target ? target : var(), value); }
    static std::vector<ILNode*> copies()
    {
        std::vector<ILNode*> v;
        for (ILNode* s = CopyStackFirstCopy(); s; s = CopyStackNextCopy())
            v.push_back(s);
        return v;
    }
    static std::vector<ILNode*> consts()
    {
        std::vector<ILNode*> v;
        for (ILNode* s = CopyStackFirstConst(); s; s = CopyStackNextConst())
            v.push_back(s);
        return v;
    }
};

TEST_F(CopyStackTest, ChunksFillAndAreReusedAfterAReset)
{
    CopyStackReset();
    CopyStackRecord* r = CurrentCopyStack();
    std::vector<ILNode*> pushed;
    // A chunk holds 100 entries and CopyTop is the index of the last one, so push 100 gives 99 in
    // the head chunk and push 101 gives 0 in a new one.
    for (int i = 0; i < 100; ++i) {
        pushed.push_back(assign(var()));
        CopyStackPushAssign(pushed.back());
    }
    EXPECT_EQ(r->CopyTop, 99);
    EXPECT_EQ(r->CopyCurrent, r->CopyHead);
    pushed.push_back(assign(var()));
    CopyStackPushAssign(pushed.back());
    ASSERT_NE(r->CopyCurrent, r->CopyHead);
    EXPECT_EQ(r->CopyTop, 0);
    EXPECT_EQ(r->CopyCurrent->Entries[0], pushed.back());
    EXPECT_EQ(copies(), pushed);
    CopyStackRecord before = *r;
    CopyStackChunk* second = r->CopyHead->Next;
    CopyStackReset();
    EXPECT_TRUE(copies().empty());
    for (int i = 0; i < 101; ++i)
        CopyStackPushAssign(pushed[(size_t)i]);
    EXPECT_EQ(r->CopyCurrent, second) << "the second chunk is reused";
    EXPECT_EQ(second->Next, nullptr);
    EXPECT_EQ(r->CopyTop, before.CopyTop);
    EXPECT_EQ(copies(), pushed);
}

TEST_F(CopyStackTest, ErasedEntriesAreSkippedEvenDuringIteration)
{
    CopyStackReset();
    ILNode* only = assign(IL_NewNode(IL_CONST));
    CopyStackPushAssign(only);
    EXPECT_EQ(consts(), std::vector<ILNode*>{only});
    CopyStackRemoveAssign(only);
    EXPECT_EQ(CopyStackFirstConst(), nullptr);

    ILNode* a = assign(var());
    ILNode* b = assign(var());
    ILNode* c = assign(var());
    for (ILNode* s : {a, b, c})
        CopyStackPushAssign(s);
    std::vector<ILNode*> seen;
    // CopyStackNextCopy has to go on correctly from an entry that was just erased, and to skip one
    // erased ahead of it: c goes while the walk stands at a, so b is the last one seen.
    for (ILNode* s = CopyStackFirstCopy(); s; s = CopyStackNextCopy()) {
        seen.push_back(s);
        CopyStackEraseCopy(s); /* the entry just received */
        if (s == a)
            CopyStackEraseCopy(c);
    }
    EXPECT_EQ(seen, (std::vector<ILNode*>{a, b}));
    EXPECT_TRUE(copies().empty());
}

TEST_F(CopyStackTest, AssignmentsGoOnTheirStack)
{
    struct Case {
        const char* name;
        ILNode* statement;
        int conv, addr;
        int want; /* 0 none, 1 copy, 2 constant */
    };
    const Case cases[] = {
        {"x = y", assign(var(IL_OPT_ID)), 0, 0, 1},
        {"x = -y", assign(node(IL_MINUS, var())), 0, 0, 1},
        {"x = -(y + 1)", assign(node(IL_MINUS, node(IL_ADD, var(), IL_NewNode(IL_CONST)))), 0, 0, 0},
        {"x = (short)y", assign(node(IL_CONV, var())), 0, 0, 0},
        {"x = (short)y, copy_conv_node", assign(node(IL_CONV, var())), 1, 0, 1},
        {"x = 5", assign(IL_NewNode(IL_CONST)), 0, 0, 2},
        {"x = label", assign(IL_NewNode(IL_LABEL_REF)), 0, 0, 2},
        {"x = &y", assign(node(IL_ADDRESS, var(IL_OPT_ID))), 0, 0, 0},
        {"x = &y, copy_addr_node", assign(node(IL_ADDRESS, var(IL_OPT_ID))), 0, 1, 2},
        {"x = &a[0], copy_addr_node", assign(node(IL_ADDRESS, IL_NewNode(IL_ARRAY_BASE))), 0, 1, 0},
        {"x = y + 1", assign(node(IL_ADD, var(), IL_NewNode(IL_CONST))), 0, 0, 0},
        {"*p = y", assign(var(), node(IL_INDIRECT, var())), 0, 0, 0},
    };
    for (const Case& c : cases) {
        opt_mopt_copy_conv_node = c.conv;
        opt_mopt_copy_addr_node = c.addr;
        CopyStackReset();
        CopyStackPushAssign(c.statement);
        const std::vector<ILNode*> one{c.statement};
        // Comparing both results as truth values catches an assignment on the wrong stack as well
        // as a lost one: with want = 2, copies() must differ from one and consts() must equal it.
        EXPECT_EQ(copies() == one, c.want == 1) << c.name;
        EXPECT_EQ(consts() == one, c.want == 2) << c.name;
        // Rows with want = 0 reach this with nothing pushed, so removing an assignment that is on
        // neither stack must be harmless.
        CopyStackRemoveAssign(c.statement);
        EXPECT_TRUE(copies().empty() && consts().empty()) << c.name;
    }
}

TEST_F(CopyStackTest, PushesWhileUnavailableChangeNothing)
{
    CopyStackRecord* r = CurrentCopyStack();
    ASSERT_FALSE(CopyStackIsAvailable());
    CopyStackPushAssign(assign(var()));
    CopyStackPushAssign(assign(IL_NewNode(IL_CONST)));
    // -1 is the top of an empty stack; the null first entry shows that nothing was written into
    // the chunk either.
    EXPECT_EQ(r->CopyTop, -1);
    EXPECT_EQ(r->ConstTop, -1);
    EXPECT_EQ(r->CopyHead->Entries[0], nullptr);
    CopyStackReset();
    EXPECT_TRUE(copies().empty() && consts().empty());
}

} // namespace
