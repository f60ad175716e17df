/* The hand-over of temporaries between the scopes of a function: what the
 * first scope records is what every later scope takes over. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/ALLOC/temp_hand_over.h"
#include "KXLOPT/ALLOC/tests/ra_func_fixture.h"

namespace {

using namespace ra_func_fixture;

constexpr uint32_t TEMP = 8u << 5, TEMP_EXPR = 32u << 5;
constexpr uint32_t SP_TARGET = 0x400, ADDRESS_TARGET = 0x4000000;

struct HandOver : FuncWork {
    std::vector<RA_Variable> vars;
    void SetUp() override
    {
        FuncWork::SetUp();
        clearTempHandOver();
    }
    void TearDown() override
    {
        freeTempInfo();
        clearTempHandOver();
        RA_VariableTable.clear();
        FuncWork::TearDown();
    }
    /* one scope's variables: each a temporary number, its kind and value */
    struct Var {
        int32_t number;
        uint32_t kind;
        intptr_t value;
        uint32_t attr = 0;
    };
    void scope(std::initializer_list<Var> list)
    {
        vars.assign(list.size(), RA_Variable{});
        size_t i = 0;
        for (const Var& v : list) {
            vars[i].type_and_kind = v.kind;
            vars[i].value_detail = v.number;
            vars[i].value = v.value;
            vars[i].VarAttr = v.attr;
            ++i;
        }
        RA_VariableTable.array = vars.data();
        RA_VariableTable.last = (int32_t)vars.size() - 1;
        RA_VariableTable.capacity = (int32_t)vars.size();
    }
    static intptr_t expr(ILNode* e) { return reinterpret_cast<intptr_t>(e); }
    static ILNode* sp_plus(int64_t k) { return op(IL_INT_ADD, reg("R15"), imm(k)); }
    static ILNode* gbr_plus(int64_t k) { return op(IL_INT_ADD, reg("GBR"), imm(k)); }
    static std::string text(intptr_t v) { return text_of(reinterpret_cast<const ILNode*>(v)); }
};

TEST_F(HandOver, OffsetsOfTheFirstScopeThatGivesOneHold)
{
    /* scope 1 gives temporary 3 no offset, temporary 131 (same bucket as 3)
     * offset 12; scope 2 gives 3 offset 8; scope 3 takes 8 and 12 */
    scope({{3, TEMP, -1}, {131, TEMP, 12}});
    takeOverTempOffset(1);
    scope({{3, TEMP, 8}, {131, TEMP, 20}});
    takeOverTempOffset(0);
    EXPECT_EQ(vars[1].value, 12);
    EXPECT_EQ(vars[0].value, 8);
    takeOverTempOffset(1);
    scope({{3, TEMP, -1}, {131, TEMP, -1}, {7, TEMP, 4}});
    takeOverTempOffset(0);
    EXPECT_EQ(vars[0].value, 8);
    EXPECT_EQ(vars[1].value, 12);
    EXPECT_EQ(vars[2].value, 4) << "a temporary no scope recorded keeps its own offset";
}

TEST_F(HandOver, ExpressionsHandOverByTheirKindAndTarget)
{
    /* scope 1: 1 and 2 are recomputed from the frame, 3 from GBR, 4 has an
     * SP_TARGET (not recorded), 5 has a frame offset */
    scope({{1, TEMP_EXPR, expr(sp_plus(8))},
           {2, TEMP_EXPR, expr(sp_plus(16))},
           {3, TEMP_EXPR, expr(gbr_plus(4))},
           {4, TEMP_EXPR, expr(sp_plus(24)), SP_TARGET},
           {5, TEMP, 28}});
    takeOverTempOffset(1);
    ILNode* own = sp_plus(40);
    scope({{1, TEMP, 32},                                 /* becomes the frame expression */
           {3, TEMP, 36},                                 /* a GBR expression: stays as it is */
           {2, TEMP_EXPR, expr(own), ADDRESS_TARGET},     /* keeps its own expression */
           {5, TEMP_EXPR, expr(sp_plus(44)), ADDRESS_TARGET}, /* the offset entry wins */
           {4, TEMP, 48}});                               /* nothing recorded */
    takeOverTempOffset(0);
    EXPECT_EQ(RA_VarKindOf(vars[0]), 32u);
    EXPECT_EQ(text(vars[0].value), "INT_ADD(R15,8)");
    EXPECT_EQ(RA_VarKindOf(vars[1]), 8u);
    EXPECT_EQ(vars[1].value, 36);
    EXPECT_EQ(vars[2].value, expr(own));
    EXPECT_EQ(RA_VarKindOf(vars[3]), 8u);
    EXPECT_EQ(vars[3].value, 28);
    EXPECT_EQ(vars[3].VarAttr & ADDRESS_TARGET, 0u);
    EXPECT_EQ(vars[4].value, 48);
}

TEST_F(HandOver, TheTableKeepsItsOwnCopies)
{
    ILNode* e = sp_plus(8);
    recordTempHandOver(9, 0, 0, e);
    recordTempHandOver(9, 1, 4, nullptr); /* the first entry stays */
    int32_t offset = 99;
    ILNode* found = nullptr;
    EXPECT_EQ(lookupTempHandOver(1, 9, &offset, &found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, e);
    EXPECT_EQ(text_of(found), "INT_ADD(R15,8)");
    EXPECT_EQ(lookupTempHandOver(1, 10, &offset, &found), 1);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(lookupTempHandOver(0, 10, &offset, &found), 0);
    EXPECT_EQ(found, nullptr);
    /* the release frees the copies, the entries stay */
    freeTempInfo();
    EXPECT_EQ(lookupTempHandOver(0, 9, &offset, &found), 0);
    EXPECT_EQ(found, nullptr);
}

} // namespace
