// The usage lists of a procedure's own code: the variables an adjustable
// array's shape is computed from go into the array list (only the bound
// words its flags mark as variables), and the control variable, bounds and
// step of a DO loop into the loop list (not its trip count); a list whose
// option is off is not built.
#include <array>
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "Dict/dict_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_par_info.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

const std::string kLetters = "ABCDILMNPSTU";

struct IpdParInfoFixture : DflowFixture {
    MemSection* section = nullptr;
    CG_Node node{};
    std::array<IP_Object, 12> records{};
    int32_t saved[4]{};

    void SetUp() override
    {
        DflowFixture::SetUp();
        CreateMemSection(&section, "par_info_test");
        saved[0] = opt_ip_dflow_cloning_for_array;
        saved[1] = opt_ip_dflow_cloning_for_loop;
        saved[2] = opt_ip_dflow_cloning_for_branch;
        saved[3] = opt_ip_dflow_cloning_for_all;
        set_options(1, 1, 1);
    }
    void TearDown() override
    {
        opt_ip_dflow_cloning_for_array = saved[0];
        opt_ip_dflow_cloning_for_loop = saved[1];
        opt_ip_dflow_cloning_for_branch = saved[2];
        opt_ip_dflow_cloning_for_all = saved[3];
        IPD_Current_Proc = nullptr;
        DeleteMemSection(section);
        DflowFixture::TearDown();
    }
    /* a case of a table starts over */
    void restart()
    {
        TearDown();
        named.clear();
        symbols.clear();
        records = {};
        node = CG_Node{};
        SetUp();
    }
    static void set_options(int32_t array, int32_t loop, int32_t branch)
    {
        opt_ip_dflow_cloning_for_array = array;
        opt_ip_dflow_cloning_for_loop = loop;
        opt_ip_dflow_cloning_for_branch = branch;
        opt_ip_dflow_cloning_for_all = 0;
    }
    /* a use of each named variable, so that each has its Object */
    void use_all(char b)
    {
        for (char c : kLetters) statement_tree(b, binary(IL_ASSIGN, var('x'), id(c)));
    }
    /* the open local summary of a procedure whose Objects all are visible */
    IPD_LS* run()
    {
        DflowInfo* d = IPD_New_Node_Info();
        d->LocalSummary = static_cast<IPD_LS*>(AllocSectionMemZero(section, sizeof(IPD_LS)));
        d->MemForLS = section;
        d->LS_OpenCount = 1;
        node.DflowInfo = d;
        for (size_t i = 0; i < kLetters.size(); ++i)
            if (Object* o = named_obj(kLetters[i])) o->IP_Object = &records[i];
        IPD_Current_Proc = &node;
        IPD_Par_Info_For_Scope();
        return d->LocalSummary;
    }
    std::string letters(const IPD_List* l) const
    {
        if (!l) return "(none)";
        std::string out;
        for (size_t i = 0; i < kLetters.size(); ++i)
            if (IPD_List_Member(l, reinterpret_cast<uintptr_t>(&records[i]))) out += kLetters[i];
        return out;
    }
    /* A as an array of two dimensions whose bound words are the symbols of
     * the given letters, marked as variables by the flags */
    void make_array(uint32_t flags0, uint32_t flags1)
    {
        DictSymbol* a = symbol('A');
        a->TypeInfo |= TI_IS_ARRAY;
        auto* dict = static_cast<ArrayDict*>(AllocSectionMemZero(section, sizeof(ArrayDict) + sizeof(ArrayDimension)));
        dict->NumOfDims = 2;
        auto word = [&](char c) { return reinterpret_cast<intptr_t>(symbol(c)); };
        dict->Dims[0] = ArrayDimension{flags0, word('M'), word('U'), word('L'), word('T')};
        dict->Dims[1] = ArrayDimension{flags1, word('P'), word('N'), word('S'), word('T')};
        a->Array = dict;
    }
};

} // namespace

TEST_F(IpdParInfoFixture, ArrayShapeVariablesFollowTheFlags)
{
    struct Case {
        const char* name;
        uint32_t flags0, flags1;
        const char* expected;
    } cases[] = {
        {"fixed shape", 0, 0, ""},
        {"multiplier only", 1, 0, "M"},
        {"upper bound of the first dimension", 2, 0, "U"},
        {"lower bound of the second dimension", 0, 4, "S"},
        {"every bound word of both", 7, 7, "LMNPSU"},
        {"upper of one, lower and multiplier of the other", 2, 5, "PSU"},
    };
    for (const Case& c : cases) {
        if (&c != cases) restart();
        graph("A>X");
        use_all('A');
        make_array(c.flags0, c.flags1);
        analyse();
        IPD_LS* ls = run();
        EXPECT_EQ(letters(ls->UsedForArray), c.expected) << c.name;
        EXPECT_EQ(letters(ls->UsedForLoop), "") << c.name;
    }
}

TEST_F(IpdParInfoFixture, DoLoopControlVariablesGoIntoTheLoopList)
{
    struct Case {
        const char* name;
        int32_t loop_option;
        bool do_record;
        const char* expected;
    } cases[] = {
        {"control, bounds and step, not the trip count", 1, true, "ILNP"},
        {"a loop without DO record", 1, false, ""},
        {"loop list off", 0, true, "(none)"},
    };
    for (const Case& c : cases) {
        if (&c != cases) restart();
        set_options(1, c.loop_option, 1);
        graph("A>B B>C C>B B>D D>X");
        use_all('A');
        analyse();
        BBlock* header = block('B');
        ASSERT_TRUE(header->Ext && (header->Ext->BlockFlags & EXT_BB_LOOP_ENTRY)) << c.name;
        Loop* loop = header->Ext->BelongingLoop;
        ASSERT_TRUE(loop) << c.name;
        if (c.do_record) {
            auto** trees = static_cast<ILNode**>(
                AllocSectionMemZero(section, (int32_t)(HOPT_DO_LOOP_INFO_TREES * sizeof(ILNode*))));
            trees[0] = id('I');
            trees[1] = id('L');
            trees[2] = binary(IL_ADD, id('N'), id('L'));
            trees[3] = id('P');
            trees[HOPT_DO_LOOP_TRIP_COUNT] = id('T');
            loop->DoLoop = trees;
        }
        IPD_LS* ls = run();
        EXPECT_EQ(letters(ls->UsedForLoop), c.expected) << c.name;
        EXPECT_EQ(letters(ls->UsedForArray), "") << c.name;
        loop->DoLoop = nullptr;
    }
}
