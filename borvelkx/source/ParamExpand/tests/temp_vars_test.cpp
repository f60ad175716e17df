/* Compiler variables for values, and long and address-taken temporaries. */
#include <string>

#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/mil_fields.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/temp_vars.h"

namespace {

// Exercises the ways in which values move into compiler variables. PE_AssignToTemp stores an
// expression ahead of the current statement and puts an identifier in its place; IsLongTemp and
// ReplaceLongTemp pick out the temporaries that must live in memory because of their type;
// NoteTempReference and ReplaceAddressTakenTemps do the same for those whose address is used. The
// first group reuses variables while an expand section is open, and the others work between
// LongTemp_Init and LongTemp_Term. The tests reach the new identifiers through the parent nodes,
// since the replaced node no longer sits in the tree.
constexpr uint32_t kInteger = ATTR_KIND_INTEGER;

struct TempVarsTest : IrFixture {
    std::string target = "PPC";
    BBlock* body = nullptr;
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_param_target = target.data();
        SetCurrentFunction(&func);
        body = BBlock_New();
    }
    void TearDown() override
    {
        // Runs after each test, including those that never opened a section or have already closed
        // it, so closing has to be accepted in those states too.
        PE_CloseExpandSection();
        opt_param_target = nullptr;
        opt_param_mode64bit = opt_param_use_64bit_inst = 0;
        SetCurrentFunction(nullptr);
        IrFixture::TearDown();
    }
    static uint32_t sized(int size) { return ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT) | ATTRIB_IS_SIGNED; }
    static ILNode* typed(int kind, uint32_t attribute, uint32_t type_code)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, attribute, type_code);
        return n;
    }
    static ILNode* int_id(int size = 4) { return typed(IL_ID, sized(size), kInteger); }
    /* x = a + b in the body block; gives back the addition. */
    ILNode* add_statement(int size = 4, bool is_float = false)
    {
        // Floats are told apart by code, 1 for 8 bytes and 0 for 4, while integers carry their
        // byte size.
        auto operand = [&] { return is_float ? typed(IL_ID, size == 8 ? 1 : 0, ATTR_KIND_FLOAT) : int_id(size); };
        ILNode* add = binary(IL_ADD, operand(), operand());
        // The addition takes the type of its first operand; the variable that later receives it is
        // typed from this.
        IL_SetNodeType(add, IL_GetNodeType(IL_Op(add, 1)).Attribute, IL_GetNodeType(IL_Op(add, 1)).TypeCode);
        ILNode* stmt = binary(IL_ASSIGN, operand(), add);
        BBlock_InsertStmt(nullptr, stmt, body, 0);
        return add;
    }
    /* Moves an expression of the body into a variable, as the walk does in its statement. */
    DictSymbol* store(ILNode* expr)
    {
        // The new assignment is inserted before the current statement, so the statement that holds
        // the expression must be the current one.
        SetCurrentStmtHead(IL_GetStmtHead(expr));
        ILNode* parent = IL_Parent(expr);
        // The slot has to be found before the move: afterwards expr hangs under the new
        // assignment, and the identifier sits in its old place.
        const int slot = IL_Op(parent, 1) == expr ? 1 : 2;
        PE_AssignToTemp(expr, CLASS_AUTO, PE_CHAIN_AUTO);
        ILNode* id = IL_Op(parent, slot);
        EXPECT_EQ(IL_Kind(id), IL_ID);
        return IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
    }
    // A block without statements has a null list, which counts as 0.
    int statement_count() const { return body->Stmt ? IL_ListLength(body->Stmt) : 0; }
};

TEST_F(TempVarsTest, VariablesAreReusedAcrossStatementsOnly)
{
    // Variables are shared only while this section is open; the end of the test shows the other
    // case.
    PE_OpenExpandSection();
    ILNode* first = add_statement();
    ILNode* second = add_statement();
    DictSymbol* a = store(first);
    // Two additions were inserted, and storing the first adds one assignment: 2 + 1 = 3.
    EXPECT_EQ(statement_count(), 3); /* the assignment went in before its statement */
    DictSymbol* b = store(second);
    EXPECT_EQ(a, b) << "two statements share one int variable";
    /* two uses in one statement get two variables */
    ILNode* third = add_statement();
    DictSymbol* c = store(IL_Op(third, 1));
    DictSymbol* d = store(IL_Op(third, 2));
    // Both operands must be available when the addition is evaluated, so one variable could not
    // hold them both.
    EXPECT_NE(c, d);
    /* neither a float nor an 8-byte integer reuses an int variable */
    DictSymbol* f = store(add_statement(4, true));
    DictSymbol* w = store(add_statement(8));
    EXPECT_NE(f, a);
    EXPECT_NE(w, a);
    EXPECT_NE(w, c);
    EXPECT_EQ(Dict_SymbolByteSize(w), 8);
    /* structures of different sizes never share a variable */
    auto struct_statement = [&](uint32_t size) {
        auto operand = [&] { return typed(IL_ID, size, kInteger | TYPECODE_IS_STRUCTURE); };
        ILNode* call = typed(IL_CALL, size, kInteger | TYPECODE_IS_STRUCTURE);
        ILNode* stmt = binary(IL_STR_ASSIGN, operand(), call);
        BBlock_InsertStmt(nullptr, stmt, body, 0);
        return call;
    };
    DictSymbol* s12 = store(struct_statement(12));
    DictSymbol* s24 = store(struct_statement(24));
    EXPECT_NE(s12, s24);
    EXPECT_EQ(Dict_SymbolByteSize(s24), 24);
    // The match is by size and not by the latest variable made: 12 bytes finds s12 again although
    // s24 came in between.
    EXPECT_EQ(store(struct_statement(12)), s12);
    /* after the first pass nothing is reused */
    PE_CloseExpandSection();
    // An int that would have matched a, c or d inside the section gets a variable of its own here.
    DictSymbol* late = store(add_statement());
    EXPECT_NE(late, a);
    EXPECT_NE(late, c);
    EXPECT_NE(late, d);
}

TEST_F(TempVarsTest, StoredValueIsAssignedBeforeTheStatement)
{
    ILNode* add = add_statement();
    ILNode* stmt = IL_Parent(add);
    DictSymbol* s = store(add);
    ILNode* assign = IL_Op(IL_ListFirst(body->Stmt), 1);
    ASSERT_EQ(IL_Kind(assign), IL_ASSIGN);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(assign, 1), IL_WORD_SYMBOL), s);
    // The expression node itself moves into the assignment; it is not copied.
    EXPECT_EQ(IL_Op(assign, 2), add);
    EXPECT_EQ(IL_Op(IL_ListLast(body->Stmt), 1), stmt);
    // The new variable is at the head of the function's automatic list.
    EXPECT_EQ(func.AutoSymbolList, s);
    EXPECT_EQ(PE_NodeAttrCode(IL_Op(stmt, 2)), ATTR_SIGNED_INT_4);
}

TEST_F(TempVarsTest, LongTemporariesByTarget)
{
    // Floats with attribute 2 and strings of either length are long on both targets. An 8-byte
    // integer is long only on PPC, and there only while 64-bit instructions are off; 4-byte
    // integers stay short.
    const struct {
        const char* target;
        uint32_t attribute, type_code;
        bool wide_options, expected;
    } cases[] = {
        {"PPC", 2, ATTR_KIND_FLOAT, false, true},  {"PA", 2, ATTR_KIND_FLOAT, false, true},
        {"PPC", sized(8), kInteger, false, true},   {"PPC", sized(8), kInteger, true, false},
        {"PA", sized(8), kInteger, false, false},   {"PPC", sized(4), kInteger, false, false},
        {"PPC", 1, ATTR_KIND_FLOAT, false, false},  {"PPC", 80, ATTR_KIND_STRING, false, true},
        {"PA", 3, ATTR_KIND_STRING, false, true},   {"PPC", sized(4), ATTR_KIND_ACCUM, false, false},
    };
    const auto saved_optimize = opt_back_is_optimize;
    const auto saved_cpu = opt_back_kx_cpu;
    // Optimization is on for this table, which is why the PPC double row expects false; the second
    // table varies it.
    opt_back_is_optimize = 1;
    for (const auto& c : cases) {
        target = c.target;
        // Assigning to target may move its characters, so the pointer is taken again for each row.
        opt_param_target = target.data();
        opt_param_use_64bit_inst = c.wide_options;
        EXPECT_EQ(IsLongTemp(typed(IL_TEMP, c.attribute, c.type_code)), c.expected) << c.target << " " << c.attribute;
    }
    /* without optimization a double temporary is a variable on the models
     * without double registers (kxa: 0, kxbf: 5), a register value on the
     * others (4) */
    target = "PPC";
    opt_param_target = target.data();
    opt_param_use_64bit_inst = false;
    const struct {
        int32_t optimize, cpu;
        bool expected;
    } doubles[] = {{0, 0, true}, {0, 5, true}, {0, 4, false}, {1, 0, false}, {1, 5, false}};
    // A double is long only with optimization off and processor 0 or 5; with processor 4 or with
    // optimization on it stays a register value. A single float is not long in these rows.
    for (const auto& d : doubles) {
        opt_back_is_optimize = d.optimize;
        opt_back_kx_cpu = d.cpu;
        EXPECT_EQ(IsLongTemp(typed(IL_TEMP, 1, ATTR_KIND_FLOAT)), d.expected) << d.optimize << " " << d.cpu;
        EXPECT_FALSE(IsLongTemp(typed(IL_TEMP, 0, ATTR_KIND_FLOAT))) << d.optimize << " " << d.cpu;
    }
    opt_back_is_optimize = saved_optimize;
    opt_back_kx_cpu = saved_cpu;
    opt_param_target = nullptr;
    // The error comes from the missing target: the same 4-byte integer temporary gets a plain
    // false when one is set.
    EXPECT_EXIT(IsLongTemp(typed(IL_TEMP, sized(4), kInteger)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(IsLongTemp(int_id()), ::testing::ExitedWithCode(11), "");
}

TEST_F(TempVarsTest, LongTemporaryReferencesShareOneVariable)
{
    LongTemp_Init();
    ILNode* t = typed(IL_TEMP, sized(8), kInteger);
    // Copies keep the temporary's number, so the three nodes refer to one temporary, while other
    // is a separate one of the same type.
    ILNode* refs[3] = {t, IL_CopyNode(t), IL_CopyNode(t)};
    ILNode* parents[3];
    // Each reference needs its own parent, because the replacement writes the identifier into the
    // parent's operand.
    for (int i = 0; i < 3; ++i)
        parents[i] = unary(IL_ABS, refs[i]);
    ILNode* other = typed(IL_TEMP, sized(8), kInteger);
    ILNode* other_parent = unary(IL_ABS, other);
    for (ILNode* r : refs)
        EXPECT_EQ(ReplaceLongTemp(r), 1);
    EXPECT_EQ(ReplaceLongTemp(other), 1);
    DictSymbol* s = IL_WordPtr<DictSymbol>(IL_Op(parents[0], 1), IL_WORD_SYMBOL);
    for (ILNode* p : parents) {
        ASSERT_EQ(IL_Kind(IL_Op(p, 1)), IL_ID);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(IL_Op(p, 1), IL_WORD_SYMBOL), s);
    }
    EXPECT_NE(IL_WordPtr<DictSymbol>(IL_Op(other_parent, 1), IL_WORD_SYMBOL), s);
    EXPECT_EQ(Dict_SymbolByteSize(s), 8);
    EXPECT_EQ(Sym_Class(s), CLASS_AUTO);
    ILNode* short_temp = typed(IL_TEMP, sized(4), kInteger);
    // The result 0 says that the temporary is not long and was not replaced.
    EXPECT_EQ(ReplaceLongTemp(short_temp), 0);
    LongTemp_Term();
    // The first LongTemp_Term ended the bookkeeping, so a second one without a new LongTemp_Init
    // is an error.
    EXPECT_EXIT(LongTemp_Term(), ::testing::ExitedWithCode(11), "");
}

TEST_F(TempVarsTest, AddressTakenTemporariesBecomeVariables)
{
    LongTemp_Init();
    /* t used before and after &t, and u passed by reference; v untouched */
    ILNode* t = typed(IL_TEMP, sized(4), kInteger | TYPECODE_IS_POINTER);
    ILNode* before = unary(IL_ABS, t);
    ILNode* t2 = IL_CopyNode(t);
    ILNode* address = unary(IL_ADDRESS, t2);
    ILNode* t3 = IL_CopyNode(t);
    ILNode* after = unary(IL_ABS, t3);
    ILNode* u = typed(IL_TEMP, sized(4), kInteger);
    ILNode* arg = unary(IL_ARG, u);
    // No address node is involved here: passing by reference is enough to make u count as
    // address-taken.
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, ARG_IS_PASSED_BY_REF);
    ILNode* v = typed(IL_TEMP, sized(4), kInteger);
    ILNode* plain = unary(IL_ABS, v);
    // Noting only collects. The first use of t is seen before &t, so nothing can be decided until
    // all references are known, and the replacement is a separate later step.
    for (ILNode* n : {t, t2, t3, u, v})
        NoteTempReference(n);
    NoteTempReference(before); /* not a temporary: ignored */
    ReplaceAddressTakenTemps();
    ILNode* ids[3] = {IL_Op(before, 1), IL_Op(address, 1), IL_Op(after, 1)};
    for (ILNode* id : ids)
        ASSERT_EQ(IL_Kind(id), IL_ID);
    DictSymbol* s = IL_WordPtr<DictSymbol>(ids[0], IL_WORD_SYMBOL);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(ids[1], IL_WORD_SYMBOL), s);
    EXPECT_EQ(IL_WordPtr<DictSymbol>(ids[2], IL_WORD_SYMBOL), s);
    EXPECT_TRUE(Sym_Is(s, TI_ADDRESS_IS_TAKEN));
    // The variable takes over the pointer type of the temporary, and so do the identifiers that
    // refer to it.
    EXPECT_EQ(Sym_DeclaredType(s), DT_POINTER);
    EXPECT_TRUE(IL_GetNodeType(ids[2]).TypeCode & TYPECODE_IS_POINTER);
    ASSERT_EQ(IL_Kind(IL_Op(arg, 1)), IL_ID);
    EXPECT_TRUE(Sym_Is(IL_WordPtr<DictSymbol>(IL_Op(arg, 1), IL_WORD_SYMBOL), TI_ADDRESS_IS_TAKEN));
    EXPECT_EQ(IL_Op(plain, 1), v);
    LongTemp_Term();
}

TEST_F(TempVarsTest, AddressTakenTemporariesAreReplacedInBucketOrder)
{
    /* the variables are made bucket by bucket of a table of 31 chains (the
     * unit has few temporaries), each chain in the order first noted */
    LongTemp_Init();
    // The chains are number modulo 31: 3 goes to 3, 35 and 66 both to 4, and 40 to 9. Going
    // through them upwards gives 3, 35, 66, 40, with 35 before 66 because it was noted first; the
    // repeated 35 adds no variable.
    const int32_t numbers[] = {40, 35, 66, 3, 35};
    const int32_t made_in_order[] = {3, 35, 66, 40};
    ILNode* parents[5];
    for (int i = 0; i < 5; ++i) {
        ILNode* t = typed(IL_TEMP, sized(4), kInteger);
        // Overwrites the number the new node came with, so that the chain is known.
        IL_SetWord32(t, IL_WORD_TEMP, numbers[i]);
        parents[i] = unary(IL_ADDRESS, t);
        NoteTempReference(t);
    }
    ReplaceAddressTakenTemps();
    auto number_of = [&](int32_t temp) {
        // The first match is enough for 35, whose two references share a variable.
        for (int i = 0; i < 5; ++i)
            if (numbers[i] == temp)
                return IL_WordPtr<DictSymbol>(IL_Op(parents[i], 1), IL_WORD_SYMBOL)->dict_no;
        return -1;
    };
    // Symbol numbers grow as symbols are made, so three rising pairs prove the order of all four
    // variables.
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_LT(number_of(made_in_order[i]), number_of(made_in_order[i + 1])) << made_in_order[i];
    LongTemp_Term();
}

} // namespace
