/* The pass driver's services that decide on text: the name-list test of the
 * dump filters, the option check that repairs invalid values (and warns once
 * per call), and the conversion of optimizable leaves for a function that
 * global allocation did not handle. */
#include <gtest/gtest.h>

#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLilGen/lil_gen.h"
#include "Option/kx_option.h"

namespace {

// A name has to equal a whole colon-separated entry, so "subr" and "su" both miss in "main:sub".
// In "a:bb:b" the search for "b" has to go on past "bb", which only begins with the name, and an
// empty list matches no name.
TEST(LoptNameList, WholeEntriesOnly)
{
    struct Case {
        const char* name;
        const char* list;
        int expected;
    } cases[] = {
        {"main", "main:sub", 1}, {"sub", "main:sub", 1}, {"subr", "main:sub", 0}, {"su", "main:sub", 0},
        {"main", "mainx", 0},    {"main", "", 0},        {"main", "main", 1},     {"x", "a:b:x", 1},
        {"b", "a:bb:b", 1},      {"", "a", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LOPT_IsNameInOptionList(c.name, c.list), c.expected) << c.name << " in " << c.list;
}

// The options are globals shared by the whole test program, so they are reset before and after a
// test. The strings own the characters that the option pointers refer to; TearDown clears those
// pointers before the strings are destroyed.
struct OptionCheck : ::testing::Test {
    std::string s1, s2, s3, s4;
    void reset()
    {
        // A null string option passes the check without a warning; the rows below that expect no
        // warning depend on this.
        opt_lopt_instruction_schedule = nullptr;
        opt_lopt_software_pipelining = nullptr;
        opt_lopt_method_of_checking_node_move = nullptr;
        opt_lopt_method_of_checking_node_delete = nullptr;
        // These numbers are valid too, so a test that changes one cell knows that a warning comes
        // from that cell.
        opt_lopt_max_copy_size = 16;
        opt_lopt_number_of_reserved_GR = 3;
        opt_lopt_number_of_reserved_FR = 2;
        opt_lopt_number_of_reserved_DSP = 1;
        opt_lopt_postpass_max_bblock_size = 0;
        opt_lopt_callee_reg_count_for_fr = 18;
        opt_lopt_modulo_check_all_refpoints = 0;
    }
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Runs the check once and counts the warning lines it wrote to stderr. Counting, instead of
    // only looking for the text, is what tells one warning per call from one per bad option.
    static int warnings_of_one_check()
    {
        testing::internal::CaptureStderr();
        LOPT_CheckOptions();
        const std::string err = testing::internal::GetCapturedStderr();
        int n = 0;
        for (size_t p = err.find("WARNING: Option(s) may be invalid.\n"); p != std::string::npos;
             p = err.find("WARNING: Option(s) may be invalid.\n", p + 1))
            ++n;
        return n;
    }
};

TEST_F(OptionCheck, InvalidValuesAreRepairedWithOneWarning)
{
    s1 = "prepass_only";
    opt_lopt_instruction_schedule = s1.data();
    opt_lopt_number_of_reserved_GR = 2;
    EXPECT_EQ(warnings_of_one_check(), 0);
    // A negative size becomes 0 and is written back to the global, which is why the third check is
    // silent. The valid settings beside it must come through unchanged.
    opt_lopt_max_copy_size = -5;
    EXPECT_EQ(warnings_of_one_check(), 1);
    EXPECT_EQ(opt_lopt_max_copy_size, 0);
    EXPECT_STREQ(opt_lopt_instruction_schedule, "prepass_only");
    EXPECT_EQ(opt_lopt_number_of_reserved_GR, 2);
    EXPECT_EQ(warnings_of_one_check(), 0) << "a repaired number stays valid";

    // A row whose two numbers are equal holds a valid value and expects no warning. Repair is not
    // always to the nearest limit: 12 reserved DSP registers become 8, but a callee count of 115
    // becomes 18 although 114 is accepted.
    struct IntCase {
        int32_t* cell;
        int32_t value, repaired;
    } ints[] = {
        {&opt_lopt_postpass_max_bblock_size, 8, 0},  {&opt_lopt_postpass_max_bblock_size, 16, 16},
        {&opt_lopt_number_of_reserved_DSP, 12, 8},   {&opt_lopt_number_of_reserved_DSP, -1, 0},
        {&opt_lopt_number_of_reserved_FR, 4, 3},     {&opt_lopt_number_of_reserved_GR, 4, 3},
        {&opt_lopt_callee_reg_count_for_fr, 17, 18}, {&opt_lopt_callee_reg_count_for_fr, 114, 114},
        {&opt_lopt_callee_reg_count_for_fr, 115, 18}, {&opt_lopt_modulo_check_all_refpoints, 1, 0},
    };
    for (const IntCase& c : ints) {
        // Starting afresh keeps the value of an earlier row out of this row's warning count.
        reset();
        *c.cell = c.value;
        EXPECT_EQ(warnings_of_one_check(), c.value == c.repaired ? 0 : 1) << c.value;
        EXPECT_EQ(*c.cell, c.repaired) << c.value;
    }
}

TEST_F(OptionCheck, MisspeltStringsBecomeTheirReplacementAndWarnEveryTime)
{
    s1 = "modlo";
    opt_lopt_software_pipelining = s1.data();
    s2 = "xmodulo";
    opt_lopt_instruction_schedule = nullptr;
    s3 = "dflow";
    opt_lopt_method_of_checking_node_move = s3.data();
    // The same word in lower case is accepted for the node-move option, so the capitals alone show
    // that case matters. With "modlo" there are two bad strings here, yet one warning is expected.
    s4 = "DFLOW";
    opt_lopt_method_of_checking_node_delete = s4.data();
    EXPECT_EQ(warnings_of_one_check(), 1);
    EXPECT_STREQ(opt_lopt_software_pipelining, "none");
    EXPECT_STREQ(opt_lopt_method_of_checking_node_move, "dflow");
    EXPECT_STREQ(opt_lopt_method_of_checking_node_delete, "dflow_and_aflow");
    EXPECT_EQ(warnings_of_one_check(), 1) << "\"none\" is no valid value either";
    // With the pipelining option now valid the check is silent, which also shows that
    // "dflow_and_aflow", put in by the first call, is itself accepted.
    opt_lopt_software_pipelining = s2.data();
    EXPECT_EQ(warnings_of_one_check(), 0);
}

struct NodeConversion : IrFixture {};

/* With allocation off every optimizable leaf becomes its plain kind with its
 * type, except the memory-object operand of a call, load or store. */
TEST_F(NodeConversion, OptimizableLeavesBecomePlain)
{
    auto leaf = [](int32_t kind) {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, 4u << ATTRIB_BYTE_SIZE_SHIFT | ATTRIB_IS_SIGNED, ATTR_KIND_INTEGER);
        return n;
    };
    // Links have to be set in both directions, since IL_SetOp is paired with IL_SetParent
    // throughout and the last expectation reads a parent link.
    auto binary = [](int32_t kind, ILNode* a, ILNode* b) {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        IL_SetOp(n, 2, b);
        IL_SetParent(b, n);
        return n;
    };
    ILNode* memory_object = leaf(IL_LIL_OPT_ID);
    ILNode* load = IL_NewNode(IL_LOAD);
    ILNode* base = leaf(IL_LIL_OPT_TEMP);
    IL_SetOp(load, 1, base);
    IL_SetParent(base, load);
    IL_SetOp(load, 3, memory_object);
    IL_SetParent(memory_object, load);
    // The tree is temp := load(temp, memory object) + id. Three of its four optimizable leaves
    // must change kind; operand 3 of the load must not.
    ILNode* assign = binary(IL_LIL_ASSIGN, leaf(IL_LIL_OPT_TEMP), binary(IL_INT_ADD, load, leaf(IL_LIL_OPT_ID)));
    ILNode* head = IL_NewNode(IL_LIL_STMT_HEAD);
    IL_SetOp(head, 1, assign);
    IL_SetParent(assign, head);
    // The conversion takes no argument, so the statement has to be reachable from pro->Stmt.
    pro->Stmt = IL_NewNode(IL_LIL_STMT_LIST);
    IL_ListAppend(pro->Stmt, head);

    ConvertOptNodesToNoopt();

    // The result is read again from the statement list, so the test holds whether a leaf is
    // changed in place or replaced by a new node.
    ILNode* stmt = IL_Op(IL_ListFirst(pro->Stmt), 1);
    ASSERT_EQ(IL_Kind(stmt), IL_LIL_ASSIGN);
    EXPECT_EQ(IL_Kind(IL_Op(stmt, 1)), IL_LIL_TEMP);
    ILNode* add = IL_Op(stmt, 2);
    EXPECT_EQ(IL_Kind(IL_Op(add, 2)), IL_LIL_ID);
    EXPECT_EQ(IL_GetNodeType(IL_Op(add, 2)).TypeCode & TYPECODE_KIND_MASK, (uint32_t)ATTR_KIND_INTEGER);
    ILNode* converted_load = IL_Op(add, 1);
    ASSERT_EQ(IL_Kind(converted_load), IL_LOAD);
    EXPECT_EQ(IL_Kind(IL_Op(converted_load, 1)), IL_LIL_TEMP);
    EXPECT_EQ(IL_Op(converted_load, 3), memory_object) << "the memory object keeps its kind";
    EXPECT_EQ(IL_Kind(memory_object), IL_LIL_OPT_ID);
    // A replacement leaf must also point back to the assignment, not merely be its operand.
    EXPECT_EQ(IL_Parent(IL_Op(stmt, 1)), stmt);
}

} // namespace
