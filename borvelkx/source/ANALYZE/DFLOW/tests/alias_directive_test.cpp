/* The loop directives that spare an array or a pointer access the alias
 * references to the Objects of its loop: which loops count, and the Objects
 * a loop and its inner loops reference. */
#include <gtest/gtest.h>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

namespace {

/* An outer loop (block b1) around an inner loop (block b2); b1 references
 * Objects 3 and 5, b2 Object 7. */
struct DirectiveFixture : testing::Test {
    BBlock b1{}, b2{};
    ExtendedBBlock x1{}, x2{};
    Loop outer{}, inner{};
    BBlockListNode c1{}, c2{};
    Object o3{}, o5{}, o7{};
    RefBlock r3{}, r5{}, r7{};
    DictSymbol sym{};
    PseudoVecDirective vec{};
    ParallelDirective par{};
    MemSection* section = nullptr;
    int32_t saved_objects = 0;

    void SetUp() override
    {
        // The Objects here are plain members that no analysis has counted, so the global count is
        // set by hand and put back in TearDown. Ten exceeds the highest ObjectNo, 7, and matches
        // the size of the set in collected().
        saved_objects = Dflow_NumOfObjects;
        Dflow_NumOfObjects = 10;
        CreateMemSection(&section, "&directive_test");
        b1.Ext = &x1;
        b2.Ext = &x2;
        c1.block = &b1;
        c2.block = &b2;
        outer.BBlockList = &c1;
        inner.BBlockList = &c2;
        outer.FirstChildLoop = &inner;
        inner.ParentLoop = &outer;
        x1.BelongingLoop = &outer;
        x2.BelongingLoop = &inner;
        o3.ObjectNo = 3;
        o5.ObjectNo = 5;
        o7.ObjectNo = 7;
        o7.Kind = OBJ_ARRAY;
        o7.Symbol = &sym;
        r3 = RefBlock{};
        r3.Object = &o3;
        r3.BBlock = &b1;
        r5.Object = &o5;
        r5.BBlock = &b1;
        // Only r3 is hung on x1, so o5 is reached through this link alone.
        r3.NextRefBlockInBB = &r5;
        r7.Object = &o7;
        r7.BBlock = &b2;
        x1.RefBlockChain = &r3;
        x2.RefBlockChain = &r7;
    }
    void TearDown() override
    {
        // The option is global: left at 1 it would break the "dflow,directive off" case of a later
        // test.
        opt_dflow_directive = 0;
        Dflow_NumOfObjects = saved_objects;
        // The bit sets and the hash table of the tests are made in this section and are not
        // released one by one.
        DeleteMemSection(section);
    }
    // Joins the collected numbers in ascending order, so Objects 3, 5 and 7 read "357"; this is
    // unambiguous only while each number is a single digit.
    std::string collected(Loop* l)
    {
        BitSet* set = BitSet_New(10, section);
        Collect_Objects_Of_Loop(l, set);
        std::string s;
        for (uint32_t i = 0; i < 10; ++i)
            if (BitSet_Contains(set, i))
                s += std::to_string(i);
        return s;
    }
};

} // namespace

TEST_F(DirectiveFixture, ObjectsOfALoopAndItsInnerLoops)
{
    EXPECT_EQ(collected(&outer), "357");
    EXPECT_EQ(collected(&inner), "7");
}

TEST_F(DirectiveFixture, WhichDirectivesApply)
{
    // The steps share one fixture, and each builds on the state the one before it left.
    EXPECT_EQ(Make_Alias_RefPoints_Under_Directive(&r7, &o7), 0) << "dflow,directive off";
    opt_dflow_directive = 1;
    EXPECT_EQ(Make_Alias_RefPoints_Under_Directive(&r7, &o7), 0) << "no directive";
    vec.Vec = 1;
    outer.PseudoVecDirective_ = &vec;
    EXPECT_EQ(Make_Alias_RefPoints_Under_Directive(&r3, &o3), 0) << "a vector directive of a loop with an inner loop";
    // Cleared first, so that the 1 below can come only from the inner loop's directive.
    outer.PseudoVecDirective_ = nullptr;
    inner.PseudoVecDirective_ = &vec;
    EXPECT_EQ(Make_Alias_RefPoints_Under_Directive(&r7, &o7), 1) << "a vector directive of an innermost loop";
    inner.PseudoVecDirective_ = nullptr;
    par.IndepSet = HashCreate(4, section);
    outer.ParallelDirective_ = &par;
    EXPECT_EQ(Make_Alias_RefPoints_Under_Directive(&r7, &o7), 0) << "a parallel indep set without the symbol";
    // The set is keyed by the symbol's address, the same one o7.Symbol holds; r7 itself lies in
    // the inner loop.
    HashInsert(par.IndepSet, reinterpret_cast<HashWord>(&sym), reinterpret_cast<HashWord>(&sym));
    EXPECT_EQ(Make_Alias_RefPoints_Under_Directive(&r7, &o7), 1) << "the symbol in an outer loop's indep set";
    // The directive still applies here, so the flag alone makes the difference.
    r7.RefBlockFlags |= RBF_RefPointIsOmitted;
    EXPECT_DEATH(Make_Alias_RefPoints_Under_Directive(&r7, &o7), "");
}
