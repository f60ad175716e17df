/* The vector expansion's toolkit: runtime routine identification and classes,
 * index-typed bound and extent nodes in both index widths, loop increments,
 * the leaf query and the wide value of integer constants. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "BackMain/hash_mgr.h"
#include "Dict/dict_builders.h"
#include "IL_Tree/il_walk.h"
#include "MEM/mem_mgr.h"
#include "VectorExpand/vexp_entry.h"
#include "VectorExpand/vexp_services.h"

namespace {

struct VexpServices : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
        opt_vexp_mode64bit = 0;
    }
    void TearDown() override
    {
        opt_vexp_mode64bit = 0;
        DeleteMemSection(VectorExpandPhaseWork);
        VectorExpandPhaseWork = nullptr;
        IrFixture::TearDown();
    }
    ILNode* lib_call(const char* name)
    {
        DictSymbol templ{};
        DictSymbol* s = Dict_NewSymbol(&templ);
        s->Ident = Dict_NewIdent(name);
        ILNode* id = IL_NewNode(IL_ID);
        IL_SetWordPtr(id, IL_WORD_SYMBOL, s);
        ILNode* call = IL_NewNode(IL_LIB_CALL);
        IL_SetOp(call, 2, id);
        IL_SetParent(id, call);
        return call;
    }
    static int32_t code_of(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }
    static int64_t value_of(const ILNode* n)
    {
        const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
        return (int64_t)(((uint64_t)Csym_High(c) << 32) | Csym_Low(c));
    }
};

TEST(VectorExpandServices, RoutineIdsByName)
{
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"_tk_adjustl", 33}, {"_tk_unpack", 23}, {"_tk_code", 43}, {"_tk_conc", 35},
        {"_tk_maxloc", 19},  {"_tk_sum", 18},    {"_tk_infl", 42}, {"_tk_rint", 41},
        {"_tk_len", 2},      {"_tk_lbound", 3},  {"_tk_drandom_seed", 40},
        /* misses on either side of the table and between its names */
        {"_tk_", 1},         {"_tk_zzz", 1},     {"_tk_su", 1},    {"_tk_sums", 1},
        {"", 1},             {"sum", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VectorExpand_LibRoutineIdOfName(c.name), c.id) << c.name;
    EXPECT_EQ(VectorExpand_LibRoutineIdOfName(nullptr), 1);
}

TEST(VectorExpandServices, RoutineClasses)
{
    const struct {
        int32_t id;
        bool expanded, elemental, reduction;
    } cases[] = {
        {1, false, true, false},   {2, true, false, false},   {8, true, true, false},
        {12, true, false, true},   {18, true, false, true},   {19, true, false, false},
        {28, true, true, false},   {29, false, false, false}, {35, false, true, false},
        {36, true, false, false},  {37, true, true, false},   {40, true, false, false},
        {41, false, false, false}, {43, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VectorExpand_IsExpandedLibId(c.id), c.expanded) << c.id;
        EXPECT_EQ(VectorExpand_IsElementalLibId(c.id), c.elemental) << c.id;
        EXPECT_EQ(VectorExpand_IsReductionLibId(c.id), c.reduction) << c.id;
    }
}

TEST_F(VexpServices, LibCallNodes)
{
    ILNode* sum = lib_call("_tk_sum");
    ILNode* other = lib_call("user_routine");
    EXPECT_EQ(VectorExpand_LibRoutineId(sum), 18);
    EXPECT_TRUE(VectorExpand_IsReductionCall(sum));
    EXPECT_TRUE(VectorExpand_IsExpandedLibCall(sum));
    EXPECT_FALSE(VectorExpand_IsElementalLibCall(sum));
    /* an unknown routine is elemental and no candidate of the library expansion */
    EXPECT_EQ(VectorExpand_LibRoutineId(other), 1);
    EXPECT_TRUE(VectorExpand_IsElementalLibCall(other));
    EXPECT_FALSE(VectorExpand_IsExpandedLibCall(other));
    /* a node of another kind is of no class */
    ILNode* temp = leaf(IL_TEMP);
    EXPECT_FALSE(VectorExpand_IsElementalLibCall(temp));
    EXPECT_FALSE(VectorExpand_IsReductionCall(nullptr));
}

TEST_F(VexpServices, BoundAndExtentNodes)
{
    std::vector<unsigned char> bytes(sizeof(ArrayDict) + 2 * sizeof(ArrayDimension), 0);
    ArrayDict* a = reinterpret_cast<ArrayDict*>(bytes.data());
    a->NumOfDims = 3;
    a->Dims[0].LowerBound = -1;
    a->Dims[0].ExtentSize = (intptr_t)0x80000000u; /* 2^31: not a sign */
    DictSymbol templ{};
    DictSymbol* lb = Dict_NewSymbol(&templ);
    DictSymbol* ext = Dict_NewSymbol(&templ);
    a->Dims[1].Flags = 1u << 2; /* adjustable lower bound */
    a->Dims[1].LowerBound = (intptr_t)lb;
    a->Dims[1].ExtentSize = (intptr_t)ext;
    a->Dims[2].Flags = 1u << 1; /* adjustable upper bound, no extent symbol */
    a->Dims[2].LowerBound = 5;

    for (int wide = 0; wide <= 1; ++wide) {
        opt_vexp_mode64bit = wide;
        const int32_t code = wide ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
        SCOPED_TRACE(wide ? "64-bit indices" : "32-bit indices");
        ILNode* n = VectorExpand_LowerBoundNode(a, 1);
        EXPECT_EQ(IL_Kind(n), IL_CONST);
        EXPECT_EQ(code_of(n), code);
        EXPECT_EQ(VectorExpand_ConstValueWide(n), -1.0);
        n = VectorExpand_ExtentNode(a, 1);
        EXPECT_EQ(code_of(n), code);
        EXPECT_EQ(value_of(n), 0x80000000LL);
        n = VectorExpand_LowerBoundNode(a, 2);
        EXPECT_EQ(IL_Kind(n), IL_ID);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL), lb);
        EXPECT_EQ(code_of(n), code);
        n = VectorExpand_ExtentNode(a, 2);
        EXPECT_EQ(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL), ext);
        n = VectorExpand_LowerBoundNode(a, 3);
        EXPECT_EQ(VectorExpand_ConstValueWide(n), 5.0);
        n = VectorExpand_ExtentNode(a, 3);
        ASSERT_EQ(IL_Kind(n), IL_CONST);
        EXPECT_EQ(VectorExpand_ConstValueWide(n), 0.0);

        ILNode** temps = VectorExpand_NewIndexTemps(2);
        ASSERT_TRUE(temps[0] && temps[1]);
        EXPECT_EQ(temps[2], nullptr);
        EXPECT_NE(temps[0], temps[1]);
        EXPECT_EQ(code_of(temps[1]), code);
        ILNode* inc = VectorExpand_MakeIncrement(temps[0], VectorExpand_IndexConst(1));
        ASSERT_EQ(IL_Kind(inc), IL_ASSIGN);
        EXPECT_EQ(IL_Op(inc, 1), temps[0]);
        ILNode* add = IL_Op(inc, 2);
        ASSERT_EQ(IL_Kind(add), IL_ADD);
        EXPECT_EQ(code_of(add), code);
        EXPECT_EQ(IL_Kind(IL_Op(add, 1)), IL_TEMP);
        EXPECT_NE(IL_Op(add, 1), temps[0]);
        EXPECT_EQ(IL_Parent(IL_Op(add, 2)), add);
    }
}

TEST_F(VexpServices, ConstValueWideReadsTheTrueValue)
{
    const struct {
        int32_t code;
        uint32_t low, high;
        double value;
    } cases[] = {
        {ATTR_SIGNED_INT_1, 0xFF, 0, -1.0},
        {ATTR_UNSIGNED_INT_1, 0xFF, 0, 255.0},
        {ATTR_SIGNED_INT_2, 0x8000, 0, -32768.0},
        {ATTR_UNSIGNED_INT_2, 0xFFFF, 0, 65535.0},
        {ATTR_SIGNED_INT_4, 0xFFFFFFFEu, 0xFFFFFFFFu, -2.0},
        {ATTR_UNSIGNED_INT_4, 0xFFFFFFFEu, 0, 4294967294.0},
        /* 64-bit: low word 1, high word 2 is 2^33 + 1, not 2^32 + 2 */
        {ATTR_SIGNED_INT_8, 1, 2, 8589934593.0},
        {ATTR_SIGNED_INT_8, 0xFFFFFFFFu, 0xFFFFFFFFu, -1.0},
        {ATTR_SIGNED_INT_8, 0, 0x80000000u, -9223372036854775808.0},
        {ATTR_UNSIGNED_INT_8, 5, 0, 5.0},
        {ATTR_UNSIGNED_INT_8, 0, 1, 4294967296.0},
    };
    for (const auto& c : cases) {
        ILNode* n = IL_NewNode(IL_CONST);
        const TypePair t = PE_TypeOfCode(c.code);
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        IL_SetWordPtr(n, IL_WORD_SYMBOL, Dict_LookupIntConst(c.code, c.low, c.high));
        EXPECT_EQ(VectorExpand_ConstValueWide(n), c.value) << Attr_CodeName(c.code) << " " << c.low << " " << c.high;
    }
}

bool IsTemp(const ILNode* n) { return IL_Kind(n) == IL_TEMP; }

TEST_F(VexpServices, TreeAnyLooksAtLeaves)
{
    EXPECT_FALSE(VectorExpand_TreeAny(nullptr, IsTemp));
    EXPECT_TRUE(VectorExpand_TreeAny(leaf(IL_TEMP), IsTemp));
    ILNode* deep = binary(IL_ADD, VectorExpand_IndexConst(1), binary(IL_ADD, VectorExpand_IndexConst(2), leaf(IL_TEMP)));
    EXPECT_TRUE(VectorExpand_TreeAny(deep, IsTemp));
    ILNode* none = binary(IL_ADD, VectorExpand_IndexConst(1), VectorExpand_IndexConst(2));
    EXPECT_FALSE(VectorExpand_TreeAny(none, IsTemp));
}

/* A block of statements with line words, in the function's chain. */
struct VexpInsert : VexpServices {
    ILNode* stmt_in(BBlock* b, int32_t line)
    {
        ILNode* s = binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP));
        BBlock_InsertStmt(nullptr, s, b, 0);
        IL_SetWord32(IL_GetStmtHead(s), IL_WORD_STMT_NO, line);
        return s;
    }
    static int32_t line_of(const ILNode* s) { return IL_Word32(IL_GetStmtHead(s), IL_WORD_STMT_NO); }
    static std::vector<ILNode*> stmts(const BBlock* b)
    {
        std::vector<ILNode*> v;
        for (ILNode* h : IL_Stmts(b))
            v.push_back(IL_Op(h, 1));
        return v;
    }
    static int32_t value(const Csym* c) { return (int32_t)Csym_Low(c); }
};

TEST_F(VexpInsert, StatementsGoNextToTheStatementOfANodeAndTakeItsLine)
{
    BBlock* b = BBlock_InsertOnEdge(pro, epi);
    ILNode* s1 = stmt_in(b, 7);
    ILNode* s2 = stmt_in(b, 9);
    ILNode* before = binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP));
    ILNode* after = binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP));
    VectorExpandInserted = false;
    VectorExpand_InsertAfter(IL_Op(s2, 2), after); /* from a leaf deep in s2 */
    EXPECT_FALSE(VectorExpandInserted);
    VectorExpand_InsertBefore(IL_Op(s1, 1), before);
    EXPECT_TRUE(VectorExpandInserted);
    EXPECT_EQ(stmts(b), (std::vector<ILNode*>{before, s1, s2, after}));
    EXPECT_EQ(IL_ListFirst(b->Stmt), IL_GetStmtHead(before));
    EXPECT_EQ(IL_ListLast(b->Stmt), IL_GetStmtHead(after));
    EXPECT_EQ(IL_GetBBlockOfNode(before), b);
    /* the line moves to the new statement in both directions */
    EXPECT_EQ(line_of(before), 7);
    EXPECT_EQ(line_of(s1), 0);
    EXPECT_EQ(line_of(after), 9);
    EXPECT_EQ(line_of(s2), 0);
}

TEST_F(VexpInsert, ItemsOfAnImpliedDoAreStatementsOfTheirOwn)
{
    BBlock* b = BBlock_InsertOnEdge(pro, epi);
    ILNode* items = IL_NewNode(IL_ITEM_LIST);
    ILNode* item = leaf(IL_TEMP);
    IL_ListAppend(items, item);
    ILNode* ido = unary(IL_IMPLIED_DO, items);
    ILNode* s = unary(IL_IF, ido);
    BBlock_InsertStmt(nullptr, s, b, 0);
    ILNode* n1 = binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP));
    ILNode* n2 = binary(IL_ASSIGN, leaf(IL_TEMP), leaf(IL_TEMP));
    VectorExpand_InsertBefore(item, n1);
    VectorExpand_InsertAfter(item, n2);
    std::vector<ILNode*> got;
    for (ILNode* e : IL_Elements(items))
        got.push_back(e);
    EXPECT_EQ(got, (std::vector<ILNode*>{n1, item, n2}));
    EXPECT_EQ(IL_ListLength(b->Stmt), 1);
}

TEST_F(VexpInsert, LinesFromTheStatementItsBlockOrAPredecessor)
{
    /* pro -> a -> c <- b2 -> ...; c's first statement has no line */
    BBlock* a = BBlock_InsertOnEdge(pro, epi);
    BBlock* c = BBlock_InsertOnEdge(a, epi);
    ILNode* a1 = stmt_in(a, 4);
    stmt_in(a, 0);
    ILNode* c1 = stmt_in(c, 0);
    ILNode* c2 = stmt_in(c, 0);
    ILNode* c3 = stmt_in(c, 12);
    CreateMemSection(&VectorExpandPhaseWork, "&VectorExpandPhaseWork");
    VectorExpandLineCache = HashCreate(100, VectorExpandPhaseWork);
    EXPECT_EQ(value(VectorExpand_StmtLine(c3)), 12);
    /* nothing earlier in c: the last line of a, from its last statement back */
    EXPECT_EQ(value(VectorExpand_StmtLine(IL_Op(c2, 1))), 4);
    /* the first recorded line wins, and a look-up is remembered */
    Csym* forty = Dict_LookupIntConst(ATTR_SIGNED_INT_4, 40, 0);
    VectorExpand_SetStmtLine(c1, forty);
    VectorExpand_SetStmtLine(c1, Dict_LookupIntConst(ATTR_SIGNED_INT_4, 41, 0));
    EXPECT_EQ(VectorExpand_StmtLine(c1), forty);
    IL_SetWord32(IL_GetStmtHead(a1), IL_WORD_STMT_NO, 0);
    EXPECT_EQ(value(VectorExpand_StmtLine(IL_Op(c2, 1))), 4);
    /* without a line anywhere back to START: 0 */
    EXPECT_EQ(value(VectorExpand_StmtLine(c2)), 0);
    HashDestroy(VectorExpandLineCache);
    VectorExpandLineCache = nullptr;
}

TEST_F(VexpInsert, ConstAssignmentsByKind)
{
    const struct {
        int32_t code;
        int32_t assign_kind;
    } cases[] = {
        {ATTR_SIGNED_INT_2, IL_ASSIGN}, {ATTR_SIGNED_INT_8, IL_ASSIGN}, {ATTR_FLOAT_8, IL_ASSIGN},
        {ATTR_COMPLEX_16, IL_ASSIGN},   {ATTR_STRING, IL_STR_ASSIGN},
    };
    for (const auto& c : cases) {
        ILNode* lhs = leaf(IL_TEMP);
        TypePair t = PE_TypeOfCode(c.code);
        IL_SetNodeType(lhs, t.Attribute, t.TypeCode | TYPECODE_IS_ARRAY);
        ILNode* a = VectorExpand_MakeConstAssign(lhs, -3);
        ASSERT_EQ(IL_Kind(a), c.assign_kind) << Attr_CodeName(c.code);
        EXPECT_EQ(IL_Op(a, 1), lhs);
        const ILNode* rhs = IL_Op(a, 2);
        EXPECT_FALSE(IL_GetNodeType(rhs).TypeCode & TYPECODE_IS_ARRAY) << Attr_CodeName(c.code);
        EXPECT_EQ(Attr_KindOfType(IL_GetNodeType(rhs)), Attr_KindOfType(t)) << Attr_CodeName(c.code);
        if (c.code == ATTR_STRING) {
            EXPECT_EQ(IL_Kind(rhs), IL_TEMP);
            EXPECT_EQ(IL_GetNodeType(rhs).Attribute, 0u);
            continue;
        }
        const Csym* k = IL_WordPtr<Csym>(rhs, IL_WORD_SYMBOL);
        ASSERT_TRUE(k) << Attr_CodeName(c.code);
        EXPECT_EQ(Csym_AttrCode(k), c.code);
        if (Attr_KindOfType(t) == ATTR_KIND_INTEGER) {
            EXPECT_EQ(VectorExpand_ConstValue(k), -3) << Attr_CodeName(c.code);
        } else {
            double d;
            std::memcpy(&d, k->ConstValue, 8);
            EXPECT_EQ(d, -3.0) << Attr_CodeName(c.code);
        }
    }
}

} // namespace
