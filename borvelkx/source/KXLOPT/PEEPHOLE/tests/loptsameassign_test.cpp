/* Repeated-assignment deletion after allocation, on allocated LIL built by
 * hand: a register loaded again with the constant it holds loses the second
 * load (within a block, and along a chain of single-predecessor blocks), a
 * repeated product into MACL or MACH:MACL goes; R3, R0 across a revised
 * immediate, a redefinition between and a constant of a different word keep
 * the code.  The constant questions the literal passes share are checked on
 * their own. */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/loptsameassign.h"
#include "KXLOPT/PEEPHOLE/tests/const_lil_builders.h"
#include "Option/kx_option.h"

namespace {

using namespace constlil;
using V = std::vector<std::string>;

/* --- the constant questions --------------------------------------------------- */

struct ConstantQuestions : AllocatedLilFixture {};

// The return value is compared with exactly 0 or 1, so a different non-zero answer would fail here
// as well.
TEST_F(ConstantQuestions, SameConstant)
{
    struct Case {
        const char* name;
        ILNode* a;
        ILNode* b;
        int32_t same;
    };
    // 0x7F has bit 7 clear and reads as 127 under both types, so it is one constant. 0x80 reads as
    // -128 as a signed char but 128 as an unsigned short, so it is two. For immediates the low
    // word decides: 0x100000005 and 5 share the low word 5. An immediate and a literal differ even
    // when both hold 1000.
    const Case cases[] = {
        {"one value and type", literal(1000), literal(1000), 1},
        {"two values", literal(1000), literal(1004), 0},
        {"0x7F as signed char and unsigned short", literal(0x7F, ATTR_SIGNED_INT_1), literal(0x7F, ATTR_UNSIGNED_INT_2),
         1},
        {"0x80 as signed char and unsigned short", literal(0x80, ATTR_SIGNED_INT_1), literal(0x80, ATTR_UNSIGNED_INT_2),
         0},
        {"immediates that differ in the high word only", immediate(0x100000005LL), immediate(5), 1},
        {"immediates of two low words", immediate(5), immediate(6), 0},
        {"an immediate and a literal of one value", immediate(1000), literal(1000), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSameConstant(c.a, c.b), c.same) << c.name;
}

TEST_F(ConstantQuestions, DictionaryValuesExtendByTheirType)
{
    // One bit pattern read three ways: 4294967280 as a pointer, -16 as a signed word, and its low
    // half 0xFFF0 as 65520 for an unsigned halfword.
    const uint32_t bits = 0xFFFFFFF0u;
    Csym* pointer = Dict_NewCsym(ATTR_POINTER, 4);
    // The bytes go in low end first: ConstValue[0] gets 0xF0 and the next three get 0xFF.
    for (int i = 0; i < 4; ++i)
        pointer->ConstValue[i] = (unsigned char)(bits >> (8 * i));
    // A pointer widens with zeros. Widening it by sign would give -16, the same as the signed word
    // below.
    EXPECT_EQ(getCsymValue64(pointer), 4294967280LL);
    EXPECT_EQ(getCsymValue64(Dict_LookupIntConst(ATTR_SIGNED_INT_4, bits, 0)), -16);
    EXPECT_EQ(getCsymValue64(Dict_LookupIntConst(ATTR_UNSIGNED_INT_2, 0xFFF0u, 0)), 0xFFF0);
    // The same stored 0x80 gives -128 or 128 depending on the literal's type alone.
    EXPECT_EQ(getConstIntValue(literal(0x80, ATTR_SIGNED_INT_1)), -128);
    EXPECT_EQ(getConstIntValue(literal(0x80, ATTR_UNSIGNED_INT_1)), 128);
}

/* --- within a block ------------------------------------------------------------------ */

struct Block : AllocatedLilFixture {
    // The option is a global that a case may switch on, so it goes back to 0 here. Otherwise the
    // copy cases that expect the default would depend on which test ran before them.
    void TearDown() override
    {
        opt_lopt_delete_same_copy_to_general_reg = 0;
        AllocatedLilFixture::TearDown();
    }
};

// One block and the listing it must have after the pass. The listing is compared whole, so a
// statement wrongly dropped, kept or moved fails the case.
struct SameCase {
    const char* name;
    // A function rather than ready nodes: the table is initialised before any test runs, while the
    // nodes have to be built inside a test, after the fixture is set up.
    std::function<std::vector<ILNode*>()> code;
    V after;
    bool copies = false; /* lopt,delete_same_copy_to_general_reg */
};
// The test framework finds this overload by the argument's type and prints the case name in place
// of the object's bytes.
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

struct SameAssign : Block, ::testing::WithParamInterface<SameCase> {};

/* a statement whose offset from the stack pointer is revised later */
ILNode* frame_offset(int32_t r)
{
    // The flag set on this immediate does not show in a listing. The statement prints as an
    // ordinary r2=add(r6,#64), so the expected text alone does not tell why R0's load is kept.
    ILNode* k = immediate(64);
    Lil_SetField(k, LF_ImmediateIsOffsetFromSP, 1);
    return link(IL_LIL_ASSIGN, reg(true, r), typed(link(IL_INT_ADD, reg(false, constlil::R6), k)));
}

// The reference load moves forward. With 1000, 2000, 2000 the second load differs, stays and
// becomes the one to match, so the third goes. The two 0x80 loads both list as #128 yet stay,
// because their types extend them differently. The R0 and R2 frame-offset cases have the same
// shape, and just the R0 one keeps its second load. In the last case R6 changes after the first
// copy, so the second copy brings a new value and stays, while the third repeats it and goes.
const SameCase same_cases[] = {
    {"a repeated load goes", [] { return std::vector<ILNode*>{load(R5, 1000), add(R0, R5, R1), load(R5, 1000),
                                                                add(R0, R5, R0)}; },
     {"r5=#1000", "r0=add(r5,r1)", "r0=add(r5,r0)"}},
    {"R3 is never touched", [] { return std::vector<ILNode*>{load(R3, 1000), add(R0, R3, R1), load(R3, 1000),
                                                               add(R0, R3, R0)}; },
     {"r3=#1000", "r0=add(r3,r1)", "r3=#1000", "r0=add(r3,r0)"}},
    {"a redefinition between keeps both", [] { return std::vector<ILNode*>{load(R5, 100), add_imm(R5, R5, 1),
                                                                             load(R5, 100), add(R0, R5, R1)}; },
     {"r5=#100", "r5=add(r5,#1)", "r5=#100", "r0=add(r5,r1)"}},
    {"three equal loads: both later ones go",
     [] { return std::vector<ILNode*>{load(R5, 7000), load(R5, 7000), add(R1, R5, R1), load(R5, 7000),
                                      add(R0, R5, R1)}; },
     {"r5=#7000", "r1=add(r5,r1)", "r0=add(r5,r1)"}},
    {"another constant becomes the one to repeat",
     [] { return std::vector<ILNode*>{load(R5, 1000), load(R5, 2000), add(R1, R5, R1), load(R5, 2000),
                                      add(R0, R5, R1)}; },
     {"r5=#1000", "r5=#2000", "r1=add(r5,r1)", "r0=add(r5,r1)"}},
    {"0x7F of two narrow types repeats",
     [] { return std::vector<ILNode*>{load(R5, literal(0x7F, ATTR_SIGNED_INT_1)), add(R1, R5, R1),
                                      load(R5, literal(0x7F, ATTR_UNSIGNED_INT_2)), add(R0, R5, R1)}; },
     {"r5=#127", "r1=add(r5,r1)", "r0=add(r5,r1)"}},
    {"0x80 of two narrow types does not",
     [] { return std::vector<ILNode*>{load(R5, literal(0x80, ATTR_SIGNED_INT_1)), add(R1, R5, R1),
                                      load(R5, literal(0x80, ATTR_UNSIGNED_INT_2)), add(R0, R5, R1)}; },
     {"r5=#128", "r1=add(r5,r1)", "r5=#128", "r0=add(r5,r1)"}},
    {"R0 across a revised frame offset keeps both",
     [] { return std::vector<ILNode*>{load(R0, 1000), add(R1, R0, R1), frame_offset(R2), load(R0, 1000),
                                      add(R0, R0, R2)}; },
     {"r0=#1000", "r1=add(r0,r1)", "r2=add(r6,#64)", "r0=#1000", "r0=add(r0,r2)"}},
    {"R2 across a revised frame offset repeats",
     [] { return std::vector<ILNode*>{load(R2, 1000), add(R1, R2, R1), frame_offset(R4), load(R2, 1000),
                                      add(R0, R2, R4)}; },
     {"r2=#1000", "r1=add(r2,r1)", "r4=add(r6,#64)", "r0=add(r2,r4)"}},
    {"copies are left alone by default",
     [] { return std::vector<ILNode*>{copy(R5, R6), add(R1, R5, R1), copy(R5, R6), add(R0, R5, R1)}; },
     {"r5=copy(r6)", "r1=add(r5,r1)", "r5=copy(r6)", "r0=add(r5,r1)"}},
    {"a repeated copy goes under its option",
     [] { return std::vector<ILNode*>{copy(R5, R6), add(R1, R5, R1), copy(R5, R6), add(R0, R5, R1)}; },
     {"r5=copy(r6)", "r1=add(r5,r1)", "r0=add(r5,r1)"}, true},
    {"a copy whose source changed between stays and is the one to repeat",
     [] { return std::vector<ILNode*>{copy(R5, R6), add(R6, R6, R1), copy(R5, R6), add(R1, R5, R1), copy(R5, R6),
                                      add(R0, R5, R1)}; },
     {"r5=copy(r6)", "r6=add(r6,r1)", "r5=copy(r6)", "r1=add(r5,r1)", "r0=add(r5,r1)"}, true},
};

TEST_P(SameAssign, InABlock)
{
    const SameCase& c = GetParam();
    // This must be set before the pass runs. The bool becomes 0 or 1 in the option.
    opt_lopt_delete_same_copy_to_general_reg = c.copies;
    std::vector<ILNode*> code = c.code();
    // Statements are added one after another at the end of block A, and the references in each
    // tree are registered so that the data flow knows its registers.
    for (ILNode* s : code) {
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        Register_RefPoints_Of_Tree(s);
    }
    // The case's statements are in the block already, hence the empty list.
    statements({});
    LoptDeleteSameAssign();
    EXPECT_EQ(listing(block('A')), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameAssign, ::testing::ValuesIn(same_cases));

/* the readers of a deleted load read the first one's value */
TEST_F(Block, TheReadersOfTheRepeatDependOnTheFirstLoad)
{
    // The first load and the reader are kept in variables because their nodes are looked at again
    // after the pass.
    ILNode* first = load(R5, 1000);
    ILNode* reader = add(R0, R5, R1);
    statements({first, add(R1, R5, R1), load(R5, 1000), reader});
    LoptDeleteSameAssign();
    ILNode* def = nullptr;
    // Operand 1 of an assignment is the register written and operand 2 its source, so this is the
    // R5 that the add reads. The assertion stops the test before an unset definition is compared.
    ASSERT_TRUE(Get_Flow_Dep_Chain(IL_Op(IL_Op(reader, 2), 1), &def));
    // Before the pass this read was reached by the second load. A chain left on that load would
    // point at a statement no longer in the block.
    EXPECT_EQ(def, IL_Op(first, 1));
}

/* --- across blocks ---------------------------------------------------------------------- */

struct Chain : AllocatedLilFixture {
    const char* edges() const override { return "A>B B>X"; }
    // Fills A and B, then builds the data flow once for the whole scope. The tests call it before
    // the global pass, which looks across the edge from A to B.
    void code(std::vector<ILNode*> a, std::vector<ILNode*> b)
    {
        for (ILNode* s : a)
            BBlock_InsertStmt(nullptr, s, block('A'), 0);
        for (ILNode* s : b)
            BBlock_InsertStmt(nullptr, s, block('B'), 0);
        // The return reads R0, which gives the last value computed in B a reader. Listings leave
        // it out, so the expected text for B ends with the add into R0.
        ILNode* ret = IL_NewNode(IL_LIL_RETURN);
        IL_ListAppend(ret, reg(false, R0));
        BBlock_InsertStmt(nullptr, ret, block('B'), 0);
        // This comes after the return is inserted, so that the analysis covers every statement of
        // both blocks.
        Init_Dflow_For_Scope_On_Low();
        Register_All_Objects_To_Reanalyze();
        Reanalyze_Registered_Objects();
    }
};
// C gets no statements, so R5 still holds 1000 on both ways into B. The load stays all the same:
// the pass follows single predecessors and does not merge facts at a join.
struct Join : Chain {
    const char* edges() const override { return "A>B A>C C>B B>X"; }
};

// The add before the repeat in B already reads A's R5, and nothing between the two loads writes
// R5.
TEST_F(Chain, ALoadRepeatedInTheSuccessorGoes)
{
    code({load(R5, 1000), add(R1, R5, R1)}, {add(R2, R5, R1), load(R5, 1000), add(R0, R5, R2)});
    LoptGlobalDeleteSameAssign();
    EXPECT_EQ(listing(block('A')), (V{"r5=#1000", "r1=add(r5,r1)"}));
    EXPECT_EQ(listing(block('B')), (V{"r2=add(r5,r1)", "r0=add(r5,r2)"}));
}

// R5 leaves A as 1001, so B's load is needed to bring back 1000.
TEST_F(Chain, ADefinitionAfterTheFirstLoadKeepsTheSecond)
{
    code({load(R5, 1000), add_imm(R5, R5, 1)}, {load(R5, 1000), add(R0, R5, R1)});
    LoptGlobalDeleteSameAssign();
    EXPECT_EQ(listing(block('B')), (V{"r5=#1000", "r0=add(r5,r1)"}));
}

// R5 itself is untouched after the copy, but R6 has grown by 1. Dropping the second copy would
// leave R5 one behind.
TEST_F(Chain, ACopyWhoseSourceChangedKeepsTheSecond)
{
    code({copy(R5, R6), add_imm(R6, R6, 1)}, {copy(R5, R6), add(R0, R5, R6)});
    LoptGlobalDeleteSameAssign();
    EXPECT_EQ(listing(block('B')), (V{"r5=copy(r6)", "r0=add(r5,r6)"}));
}

// The copy option of the in-block pass is not set here, yet the repeated copy goes.
TEST_F(Chain, ARepeatedCopyGoes)
{
    code({copy(R5, R6), add(R1, R5, R1)}, {copy(R5, R6), add(R0, R5, R1)});
    LoptGlobalDeleteSameAssign();
    EXPECT_EQ(listing(block('B')), (V{"r0=add(r5,r1)"}));
}

TEST_F(Join, ABlockWithTwoPredecessorsKeepsItsLoad)
{
    code({load(R5, 1000)}, {load(R5, 1000), add(R0, R5, R1)});
    LoptGlobalDeleteSameAssign();
    EXPECT_EQ(listing(block('B')), (V{"r5=#1000", "r0=add(r5,r1)"}));
}

/* --- repeated products ------------------------------------------------------------------- */

struct MulCase {
    const char* name;
    std::function<std::vector<ILNode*>()> code;
    V after;
};
void PrintTo(const MulCase& c, std::ostream* os) { *os << c.name; }
struct UselessMul : AllocatedLilFixture, ::testing::WithParamInterface<MulCase> {};

// MUL writes MACL; DMUL writes MACH:MACL, whose low half is the same product. A DMUL can therefore
// replace an earlier MUL, and the reader of MACL between them still gets its value. A reader of
// MACH between them forbids that, since it would see the new high half. Signed and unsigned DMUL
// differ in the high half, so both stay. After a DMUL, later MULs of the same operands add nothing
// and go. A product of other operands overwrites MACL, and a changed R4 makes a new product, so
// either one keeps the later MUL.
const MulCase mul_cases[] = {
    {"MUL then MUL: the second goes",
     [] { return std::vector<ILNode*>{mul(R4, R5), sts(R1, MACL), mul(R4, R5), sts(R0, MACL)}; },
     {"macl=mul(r4,r5)", "r1=sts(macl)", "r0=sts(macl)"}},
    {"the operands in the other order",
     [] { return std::vector<ILNode*>{mul(R4, R5), sts(R1, MACL), mul(R5, R4), sts(R0, MACL)}; },
     {"macl=mul(r4,r5)", "r1=sts(macl)", "r0=sts(macl)"}},
    {"MUL then DMUL: the DMUL takes the MUL's place",
     [] { return std::vector<ILNode*>{mul(R4, R5), sts(R1, MACL), mul(R5, R4, true), sts(R0, MACH)}; },
     {"pair=mul(r5,r4)", "r1=sts(macl)", "r0=sts(mach)"}},
    {"MUL then DMUL with a reader of MACH between",
     [] { return std::vector<ILNode*>{mul(R4, R5), sts(R1, MACH), mul(R4, R5, true), sts(R0, MACH)}; },
     {"macl=mul(r4,r5)", "r1=sts(mach)", "pair=mul(r4,r5)", "r0=sts(mach)"}},
    {"a signed and an unsigned DMUL",
     [] { return std::vector<ILNode*>{mul(R4, R5, true), sts(R1, MACH), mul(R4, R5, true, ATTR_UNSIGNED_INT_4),
                                      sts(R0, MACH)}; },
     {"pair=mul(r4,r5)", "r1=sts(mach)", "pair=mulu(r4,r5)", "r0=sts(mach)"}},
    {"another product between stops the scan",
     [] { return std::vector<ILNode*>{mul(R4, R5), sts(R1, MACL), mul(R4, R6), sts(R2, MACL), mul(R4, R5),
                                      sts(R0, MACL)}; },
     {"macl=mul(r4,r5)", "r1=sts(macl)", "macl=mul(r4,r6)", "r2=sts(macl)", "macl=mul(r4,r5)", "r0=sts(macl)"}},
    {"an operand redefined between",
     [] { return std::vector<ILNode*>{mul(R4, R5), sts(R1, MACL), add_imm(R4, R4, 1), mul(R4, R5),
                                      sts(R0, MACL)}; },
     {"macl=mul(r4,r5)", "r1=sts(macl)", "r4=add(r4,#1)", "macl=mul(r4,r5)", "r0=sts(macl)"}},
    {"a DMUL then two MULs: both go",
     [] { return std::vector<ILNode*>{mul(R4, R5, true), sts(R1, MACH), mul(R4, R5), sts(R2, MACL), mul(R4, R5),
                                      sts(R0, MACL)}; },
     {"pair=mul(r4,r5)", "r1=sts(mach)", "r2=sts(macl)", "r0=sts(macl)"}},
};

TEST_P(UselessMul, InABlock)
{
    const MulCase& c = GetParam();
    // Registration has to follow insertion for every statement, as the pass needs to know who
    // reads MACL and MACH.
    for (ILNode* s : c.code()) {
        BBlock_InsertStmt(nullptr, s, block('A'), 0);
        Register_RefPoints_Of_Tree(s);
    }
    statements({});
    DeleteUselessDMULandMUL();
    EXPECT_EQ(listing(block('A')), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, UselessMul, ::testing::ValuesIn(mul_cases));

} // namespace
