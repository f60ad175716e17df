// A call site summarized again after the framework rewrote its call: the
// record is made anew from the call (its arguments in order, their
// by-reference flags, whether the result is used), and the call's dummy
// references are made again as the data flow gives them to any call.
#include <algorithm>
#include <string>
#include <vector>

#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "IP_DFLOW/ipd_il_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_DFLOW/ipd_string.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_value_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"

namespace {

/* M calls f(&G, &L, 7): G a global passed to be read and written, L a local
 * passed to be read, 7 a constant. */
struct Resummarize : DflowFixture {
    ILNode* the_call = nullptr;
    CGCallSite* site = nullptr;
    IP_Object* global = nullptr;
    ILNode* arg(ILNode* x, uint32_t flags)
    {
        ILNode* a = IL_NewNode(IL_ARG);
        IL_SetOp(a, 1, x);
        IL_SetParent(x, a);
        IL_SetWord32(a, PE_WORD_ARG_FLAGS, (int32_t)flags);
        return a;
    }
    ILNode* constant(int32_t v)
    {
        ILNode* c = IL_NewNode(IL_CONST);
        IL_SetWordPtr(c, IL_WORD_SYMBOL, Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)v, v < 0 ? ~0u : 0u));
        return c;
    }
    void SetUp() override
    {
        DflowFixture::SetUp();
        opt_dflow_no_side_effect_at_libcall = 0;
        FW_Initialize();
        func.Symbol = symbol('M', KIND_FUNCTION);
        graph("A>B B>X");
        statement_tree('A', binary(IL_ASSIGN, id('G'), var('a')));
        statement_tree('A', binary(IL_ASSIGN, id('L'), var('b')));
        symbol('L')->TypeInfo &= ~TI_ADDRESS_IS_TAKEN;
        the_call = call('f');
        ILNode* list = IL_NewNode(IL_ARG_LIST);
        IL_ListAppend(list, arg(id('G'), ARG_IS_PASSED_BY_REF | ARG_IS_USED | ARG_IS_DEFD));
        IL_ListAppend(list, arg(id('L'), ARG_IS_PASSED_BY_REF | ARG_IS_USED));
        IL_ListAppend(list, arg(constant(7), 0));
        IL_SetOp(the_call, 1, list);
        IL_SetParent(list, the_call);
        statement_tree('B', the_call);
        analyse();
        CG_Node* caller = FW_CreateCGNode(nullptr, "M", nullptr);
        CG_Node* callee = FW_CreateCGNode(nullptr, "f", nullptr);
        CGEdge* edge = FW_AddEdge(caller, callee);
        site = FW_CreateCallSite(the_call, edge, 1);
        FW_LinkCallSite(site, edge);
        site->Mil = the_call;
        FW_Hash_Enter_CallSite(site);
        IPD_Setup_CG_Info_Of_Node(caller);
        IPD_Setup_CG_Info_Of_Node(callee);
        /* G is seen by other procedures: it has its interprocedural record */
        IPD_Init_String_Pool();
        IPD_Init_Record_Pools();
        IPD_Init_Object_Table();
        IPD_Current_Proc = caller;
        IPD_Current_Unit = reinterpret_cast<CIF_INFO*>(uintptr_t{0x3000});
        global = IPD_Get_IP_Object(named_obj('G'), 1);
        named_obj('G')->IP_Object = global;
    }
    void TearDown() override
    {
        named_obj('G')->IP_Object = nullptr;
        IPD_Term_Object_Table();
        IPD_Term_String_Pool();
        IPD_Current_Proc = nullptr;
        IPD_Current_Unit = nullptr;
        FW_TermCommonSection();
        FW_Finalize();
        DflowFixture::TearDown();
    }
    /* the call's dummies, each of them in a reference block */
    std::string chain() const
    {
        for (ILNode* d = RP(IL_Op(the_call, 3))->AliasChain; d; d = RP(d)->AliasChain)
            EXPECT_NE(RP(d)->RefBlock, nullptr) << "a dummy of Object " << RP(d)->Object->ObjectNo;
        return dummy_chain(the_call);
    }
};

} // namespace

TEST_F(Resummarize, RecordAndDummiesMadeAgain)
{
    const std::string before = chain();
    ASSERT_EQ(before, "G:DU G:DU:arg L:U:arg");
    void* old_record = site->DflowInfo;
    IPD_Resummarize_CallSite(site);
    ASSERT_NE(site->DflowInfo, old_record);
    const auto* info = static_cast<const IPD_CallSiteInfo*>(site->DflowInfo);
    EXPECT_EQ(info->NumOfArguments, 3);
    EXPECT_EQ(info->Flags & (1u << 4), 0u) << "the call is a statement: its result is not used";
    struct Case {
        int32_t no;
        uint32_t flags; /* by reference, modified, used */
        int32_t exp;
        bool kept; /* the call graph keeps a copy of the argument tree */
    };
    /* L has no interprocedural record: its reference is left out of the copy */
    const Case cases[] = {
        {1, 1u | 1u << 5 | 1u << 6, IPD_EXP_OBJECT, true},
        {2, 1u | 1u << 6, IPD_EXP_OTHER_RVALUE, false},
        {3, 0u, IPD_EXP_CONST, true},
    };
    const IPD_Actual* a = info->Arguments;
    for (const Case& c : cases) {
        ASSERT_NE(a, nullptr) << "argument " << c.no;
        EXPECT_EQ(a->No, c.no);
        EXPECT_EQ(a->Level, 1) << "argument " << c.no;
        EXPECT_EQ(a->Flags, c.flags) << "argument " << c.no;
        EXPECT_EQ(a->ArgExp.ExpKind, c.exp) << "argument " << c.no;
        EXPECT_EQ(a->IP_IL_Tree != nullptr, c.kept) << "argument " << c.no;
        a = a->Next;
    }
    EXPECT_EQ(a, nullptr);
    a = info->Arguments;
    EXPECT_EQ(a->ArgExp.RhsObject, global);
    EXPECT_EQ(IPD_IP_Object_Of_Node(a->IP_IL_Tree), global);
    const IPD_Const& seven = a->Next->Next->ArgExp.Const;
    int64_t v = 0;
    EXPECT_TRUE(IPD_Const_To_Int(&seven.head, &v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(chain(), before);
    /* a second time gives the same */
    IPD_Resummarize_CallSite(site);
    EXPECT_EQ(static_cast<const IPD_CallSiteInfo*>(site->DflowInfo)->NumOfArguments, 3);
    EXPECT_EQ(chain(), before);
}

TEST_F(Resummarize, CallWithoutDummyTable)
{
    ILNode* bare = call('g');
    site->Mil = bare;
    EXPECT_EXIT(IPD_Resummarize_CallSite(site), ::testing::ExitedWithCode(11), "");
}
