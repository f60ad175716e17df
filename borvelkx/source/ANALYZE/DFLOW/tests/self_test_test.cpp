/* The RefPoint chain check of dflow,test against hand-broken chains, and the
 * entry counters of dflow,stat: a record taken again from a free list counts
 * only where the counter is meant to count every taking. */
#include "ANALYZE/DFLOW/dflow_stat.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"
#include <gmock/gmock.h>

namespace {

/* the RefBlock of x in block C, which holds its two references */
RefBlock* refblock_of_x_in_c(DflowFixture& f)
{
    for (RefBlock* rb = DflowFixture::obj('x')->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (f.name(rb->BBlock) == "C")
            return rb;
    return nullptr;
}

struct BrokenChain {
    const char* title;
    void (*breakit)(RefBlock* rb, RefBlock* other);
    const char* message;
};

const BrokenChain kBroken[] = {
    {"next does not point back", [](RefBlock* rb, RefBlock*) { RP(RP(rb->FirstRefPoint)->NextRef)->PrevRef = nullptr; },
     "未登録参照テーブルチェインが変"},
    {"prev does not point back", [](RefBlock* rb, RefBlock*) { RP(rb->FirstRefPoint)->PrevRef = rb->LastRefPoint; },
     "未登録参照テーブルチェインが変"},
    {"reference names another RefBlock", [](RefBlock* rb, RefBlock* other) { RP(rb->FirstRefPoint)->RefBlock = other; },
     "参照テーブルと参照ブロックの接続が変"},
    {"omitted RefBlock keeps its references", [](RefBlock* rb, RefBlock*) { rb->RefBlockFlags |= RBF_RefPointIsOmitted; },
     "参照テーブルが省略されていない"},
};

} // namespace

TEST_F(DflowFixture, RefPointChainCheck)
{
    graph("A>B B>C C>X");
    code('A', "x=a");
    code('B', "y=x");
    code('C', "x=b y=x");
    analyse();
    RefBlock* rb = refblock_of_x_in_c(*this);
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(rb->FirstRefPoint, rb->LastRefPoint);
    RefBlock* other = obj('x')->RefBlocks == rb ? rb->NextRefBlockOfObject : obj('x')->RefBlocks;
    ASSERT_NE(other, nullptr);
    /* the sound table passes, a dangling list of its own included */
    Dflow_Test_Check_RefPoint_Chains();
    for (const BrokenChain& c : kBroken) {
        SCOPED_TRACE(c.title);
        EXPECT_DEATH(
            {
                c.breakit(rb, other);
                Dflow_Test_Check_RefPoint_Chains();
            },
            ::testing::HasSubstr(Plat_ToShiftJis(c.message)));
    }
    /* an omitted RefBlock without references passes */
    RefBlock empty{};
    empty.RefBlockFlags = RBF_RefPointIsOmitted;
    empty.Object = obj('x');
    empty.NextRefBlockOfObject = obj('x')->RefBlocks;
    obj('x')->RefBlocks = &empty;
    Dflow_Test_Check_RefPoint_Chains();
    obj('x')->RefBlocks = empty.NextRefBlockOfObject;
}

TEST_F(DflowFixture, StatCountersCountFreshOrEveryTaking)
{
    const int32_t saved = opt_dflow_stat;
    opt_dflow_stat = 1;
    graph("A>B B>X");
    code('A', "x=a");
    code('B', "y=x");
    Dflow_Stat_Reset_Function();
    analyse();
    EXPECT_GT(Dflow_Stat_ObjectEntry, 0);
    EXPECT_GT(Dflow_Stat_RefPointEntry, 0);
    EXPECT_GT(Dflow_Stat_RefBlockEntry, 0);
    Dflow_Stat_Reset_Scope();
    EXPECT_GT(Dflow_Stat_ObjectEntry, 0); /* function counters survive a scope */
    EXPECT_EQ(Dflow_Stat_RefBlockEntry, 0);

    /* a list cell and a dependence taken again after freeing count again */
    RefPointListCell* cell = Alloc_RefPoint_List_Cell();
    EXPECT_EQ(Dflow_Stat_RefPointListNodeEntry, 1);
    RefPointList* list = nullptr;
    Alloc_RefPoint_List(&list);
    list->First = list->Last = cell;
    list->Count = 1;
    Free_RefPoint_List(&list);
    Alloc_RefPoint_List_Cell();
    EXPECT_EQ(Dflow_Stat_RefPointListNodeEntry, 2);
    EXPECT_EQ(Dflow_Stat_RefPointListEntry, 1);
    Free_Dependence(Alloc_Dependence(FLOW_DEPENDENCE));
    Alloc_Dependence(FLOW_DEPENDENCE);
    EXPECT_EQ(Dflow_Stat_DependenceEntry, 2);

    /* a RefPoint record reused from its free list is no new entry */
    const int32_t before = Dflow_Stat_RefPointEntry;
    ILNode* ref = New_Ref_Node(obj('x'));
    EXPECT_EQ(Dflow_Stat_RefPointEntry, before + 1);
    Free_RefPoint_Record(ref);
    New_Ref_Node(obj('x'));
    EXPECT_EQ(Dflow_Stat_RefPointEntry, before + 1);
    opt_dflow_stat = saved;
}
