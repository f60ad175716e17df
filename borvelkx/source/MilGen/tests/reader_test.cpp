#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"
#include "MilGen/tests/cif_builder.h"
#include "MilGen/tests/reader_session.h"


namespace {

using R = CifBuilder;

struct Damaged : std::runtime_error {
    int line;
    Damaged(int l, const char* text) : std::runtime_error(text), line(l) {}
};

void throw_damaged(const char*, int line, const char* text) { throw Damaged(line, text); }

struct ReaderTest : ::testing::Test {
    void (*saved_error)(const char*, int, const char*) = nullptr;
    void SetUp() override
    {
        ReaderSession_Open(false);
        saved_error = MilGen_ReaderError;
        MilGen_ReaderError = throw_damaged;
    }
    void TearDown() override
    {
        /* later tests (and the back ends they run) report damage as the run does */
        MilGen_ReaderError = saved_error;
        ReaderSession_Close();
    }
    void read(const std::vector<uint8_t>& bytes)
    {
        if (!MapMemSection)
            CreateMemSection(&MapMemSection, "&MapMemSection");
        CIF_ReadBuffer(bytes.data(), bytes.size());
    }
    /* The codes of a tree in prefix order, "." closing each list. */
    static void shape(const CILNode* n, std::string& out)
    {
        out += std::to_string(CIL_Code(n)) + " ";
        const int arity = CIL_Arity(n);
        if (arity == CIL_LIST) {
            for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
                shape(e, out);
            out += ". ";
        } else {
            for (int i = 1; i < arity; ++i) {
                if (const CILNode* c = CIL_Op(n, i))
                    shape(c, out);
                else
                    out += "_ ";
            }
        }
    }
};

/* main(1) with a nested function inner(2), then f(3): the root's chain leads
 * to main, main's to f.  main's body: x = x + 1 with one operand of a call
 * missing; an empty statement list. */
CifBuilder sample_unit()
{
    CifBuilder b;
    b.file_info("dir/t.c", R::ref(6, 1), 40);
    const uint32_t opt = b.constant(0, 6, {'-', 'P', 'b', 'a', 'c', 'k', ',', 'm', 'e', 'm'});
    (void)opt;
    b.constant(0x00400002, 1, {7, 0, 0, 0});
    const uint32_t s_main = b.symbol(b.name("main"), 0, 0, 1, {{64, R::ref(2, 1)}});
    const uint32_t s_inner = b.symbol(b.name("inner"), 0, 3, 1, {{64, R::ref(2, 2)}});
    const uint32_t s_f = b.symbol(b.name("f"), 0, 1, 1, {{64, R::ref(2, 3)}});
    const uint32_t s_x = b.symbol(b.name("x"), 2, 4, 1);
    const uint32_t s_unused = b.symbol(b.name("unused"), 2, 4, 1, {{52, 0}});
    (void)s_unused;
    b.function({{0, 0}, {12, R::ref(2, 1)}});
    b.function({{0, 1}, {12, R::ref(2, 3)}, {16, R::ref(2, 2)}, {24, s_main}, {48, s_x}, {84, R::ref(6, 0)}}, {s_x});
    b.function({{0, 2}, {24, s_inner}});
    b.function({{0, 3}, {24, s_f}});
    /* f */
    b.node(0, {R::ref(2, 3)});
    b.end_list();
    /* main */
    b.node(0, {R::ref(2, 1)});
    b.node(2, {1});
    b.node(35);
    b.node(69, {0, 0, s_x});
    b.node(57);
    b.node(69, {0, 0, s_x});
    b.node(70, {0, 0, R::ref(6, 1)});
    b.end_list();
    b.node(3);
    b.end_list();
    b.node(24);      /* SFUNC: its argument list absent, the callee f */
    b.null_operand();
    b.node(69, {0, 0, s_f});
    b.end_list();
    /* inner */
    b.node(0, {R::ref(2, 2)});
    b.end_list();
    return b;
}

TEST_F(ReaderTest, ReadsDictionaryAndTrees)
{
    CifBuilder b = sample_unit();
    read(b.build());
    ASSERT_NE(unit_root, nullptr);
    ASSERT_NE(MilGen_FileInfo, nullptr);
    EXPECT_STREQ(UnitSourceName, "dir/t.c");
    EXPECT_EQ(MilGen_NumOfFunctions, 4);
    EXPECT_EQ(CIL_SerialCounter, 40);
    FunctionRecord* main_f = unit_root->NextDecl;
    ASSERT_NE(main_f, nullptr);
    EXPECT_STREQ(Function_Name(main_f), "main");
    EXPECT_EQ(main_f->FuncNo, 1);
    ASSERT_NE(main_f->FirstNested, nullptr);
    EXPECT_STREQ(Function_Name(main_f->FirstNested), "inner");
    ASSERT_NE(main_f->NextDecl, nullptr);
    EXPECT_STREQ(Function_Name(main_f->NextDecl), "f");
    EXPECT_EQ(main_f->NextDecl->NextDecl, nullptr);
    ASSERT_NE(main_f->Options, nullptr);
    EXPECT_STREQ(main_f->Options->text, "-Pback,mem");
    ASSERT_EQ(main_f->NumOfParams, 1);
    EXPECT_STREQ(main_f->DefParams[0]->Ident->text, "x");
    EXPECT_EQ(main_f->AutoSymbolList, main_f->DefParams[0]);

    std::string s;
    shape(main_f->FuncTree, s);
    EXPECT_EQ(s, "0 2 35 69 57 69 70 . 3 . 24 _ 69 . ");
    /* ID and CNST name their records; x is referenced, "unused" is not */
    CILNode* asgn = CIL_ListFirst(CIL_ListFirst(main_f->FuncTree));
    auto* x = reinterpret_cast<DictSymbol*>(CIL_Word(CIL_Op(asgn, 1), 4));
    EXPECT_STREQ(x->Ident->text, "x");
    EXPECT_EQ(x->StorageFlags & SYM_IS_NOT_REFERENCED_EXTERNAL, 0u);
    DictSymbol* unused = x->next_dict;
    EXPECT_STREQ(unused->Ident->text, "unused");
    EXPECT_NE(unused->StorageFlags & SYM_IS_NOT_REFERENCED_EXTERNAL, 0u);
    auto* seven = reinterpret_cast<Csym*>(CIL_Word(CIL_Op(CIL_Op(asgn, 2), 2), 4));
    EXPECT_EQ(Csym_Low(seven), 7u);
    /* the called function's EXTERN_DECL becomes STATIC under SFUNC */
    DictSymbol* f_sym = main_f->NextDecl->Symbol;
    EXPECT_EQ(Sym_Class(f_sym), CLASS_STATIC);
    /* the unit's 32-bit constant is found by the lookup instead of made again */
    EXPECT_EQ(Dict_LookupIntConst(5, 7, 0), seven);
}

TEST_F(ReaderTest, TreesSplitOverChunksAndTableOrderReadAlike)
{
    std::string whole, split, reordered;
    {
        CifBuilder b = sample_unit();
        read(b.build());
        shape(unit_root->NextDecl->FuncTree, whole);
    }
    TearDown();
    SetUp();
    {
        CifBuilder b = sample_unit();
        b.tree_splits = {1, 3, 9};
        read(b.build());
        shape(unit_root->NextDecl->FuncTree, split);
    }
    TearDown();
    SetUp();
    {
        /* trees first in the table: read after every other section */
        CifBuilder b = sample_unit();
        b.table_order = {9, 7, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16};
        read(b.build());
        shape(unit_root->NextDecl->FuncTree, reordered);
    }
    EXPECT_EQ(split, whole);
    EXPECT_EQ(reordered, whole);
}

TEST_F(ReaderTest, NumbersContinueAcrossUnitsAndAggregatesHaveNoValueBytes)
{
    CifBuilder b;
    b.file_info("a.c");
    /* an aggregate literal (constant class 2) states 8 bytes but has none:
     * it keeps the size (storage gives it that room) and the next constant
     * is read from the bytes that follow */
    b.constant(0, 0x40 | 6, {}, 0, 8);
    b.constant(0x00400002, 1, {1, 0, 0, 0});
    read(b.build());
    const int32_t first = Dict_LastCsym->csym_no;
    EXPECT_EQ(Csym_Low(Dict_LastCsym), 1u);
    EXPECT_EQ(Dict_FirstCsym->ByteSize, 8);
    DeleteMemSection(MapMemSection);
    MapMemSection = nullptr;
    read(b.build());
    EXPECT_EQ(Dict_LastCsym->csym_no, first + 2);
}

/* Damaged units: each is reported, none reads outside the file. */
TEST_F(ReaderTest, DamagedUnitsAreReported)
{
    const std::vector<uint8_t> good = sample_unit().build();
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"table count", 12, 1000},
        {"table offset", 16, 0xFFFFFFF0u},
        {"entry kind", 24 + 24 * 4, 77},
        {"section offset", 24 + 24 * 1 + 8, 0xFFFFFF00u},
        {"section count", 24 + 24 * 3 + 12, 0x3FFFFFFF},
        {"function count beyond its chunk", 24 + 24 * 1 + 12, 9},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        CifBuilder::set32(bad, c.at, c.value);
        EXPECT_THROW(read(bad), Damaged) << c.what;
        TearDown();
        SetUp();
    }
    /* every truncation of the unit is reported or reads a shorter unit */
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
        try {
            read(cut);
        } catch (const Damaged&) {
        }
        TearDown();
        SetUp();
    }
}

/* main(1) whose body is one statement that `statement` writes, with the
 * symbols x (a variable) and f (a function) to name. */
CifBuilder unit_with_statement(void (*statement)(CifBuilder&, uint32_t x, uint32_t f))
{
    CifBuilder b;
    b.file_info("t.c");
    b.constant(0x00400002, 1, {7, 0, 0, 0});
    const uint32_t s_main = b.symbol(b.name("main"), 0, 0, 1, {{64, R::ref(2, 1)}});
    const uint32_t s_f = b.symbol(b.name("f"), 0, 1, 1);
    const uint32_t s_x = b.symbol(b.name("x"), 2, 4, 1);
    b.function({{0, 0}, {12, R::ref(2, 1)}});
    b.function({{0, 1}, {24, s_main}, {48, s_x}}, {s_x});
    b.node(0, {R::ref(2, 1)});
    b.node(2, {1});
    statement(b, s_x, s_f);
    b.end_list();
    b.end_list();
    return b;
}

/* Every operand that a node's shape gives is there, unless the unit format
 * lets a writer leave it empty: a node without one is refused before any
 * phase walks the tree.  The first case is a statement that has lost its
 * target, as bytes changed in a unit left one. */
TEST_F(ReaderTest, OperandsTheShapeGivesAreThere)
{
    using Statement = void (*)(CifBuilder&, uint32_t, uint32_t);
    struct Case {
        const char* what;
        Statement statement;
        const char* refusal; /* nullptr: the unit is read */
    } cases[] = {
        {"assignment without its target",
         [](CifBuilder& b, uint32_t x, uint32_t) { b.node(35); b.null_operand(); b.node(69, {0, 0, x}); },
         "ASGNノードの第1オペランドがない"},
        {"assignment without its source",
         [](CifBuilder& b, uint32_t x, uint32_t) { b.node(35); b.node(69, {0, 0, x}); b.null_operand(); },
         "ASGNノードの第2オペランドがない"},
        {"compound assignment without its target",
         [](CifBuilder& b, uint32_t x, uint32_t) { b.node(47); b.null_operand(); b.node(69, {0, 0, x}); },
         "AADDノードの第1オペランドがない"},
        {"sum without its second operand",
         [](CifBuilder& b, uint32_t x, uint32_t) {
             b.node(35); b.node(69, {0, 0, x}); b.node(57); b.node(69, {0, 0, x}); b.null_operand();
         },
         "ADDノードの第2オペランドがない"},
        {"call without its callee",
         [](CifBuilder& b, uint32_t, uint32_t) { b.node(23); b.null_operand(); b.null_operand(); },
         "FUNCノードの第2オペランドがない"},
        {"argument without its value",
         [](CifBuilder& b, uint32_t, uint32_t f) {
             b.node(23); b.node(25); b.node(26); b.null_operand(); b.end_list(); b.node(69, {0, 0, f});
         },
         "ARGノードの第1オペランドがない"},
        {"conditional without its third operand",
         [](CifBuilder& b, uint32_t x, uint32_t) {
             b.node(66); b.node(69, {0, 0, x}); b.node(69, {0, 0, x}); b.null_operand();
         },
         "CONDノードの第3オペランドがない"},
        {"if without its condition",
         [](CifBuilder& b, uint32_t, uint32_t) { b.node(16); b.null_operand(); b.node(3); b.end_list(); b.null_operand(); },
         "IFノードの第1オペランドがない"},
        /* what a writer does leave empty */
        {"call without arguments",
         [](CifBuilder& b, uint32_t, uint32_t f) { b.node(23); b.null_operand(); b.node(69, {0, 0, f}); }, nullptr},
        {"if without else",
         [](CifBuilder& b, uint32_t x, uint32_t) { b.node(16); b.node(69, {0, 0, x}); b.node(3); b.end_list(); b.null_operand(); },
         nullptr},
        {"return without a value", [](CifBuilder& b, uint32_t, uint32_t) { b.node(19); b.null_operand(); }, nullptr},
        {"label definition", [](CifBuilder& b, uint32_t, uint32_t) { b.node(4, {0, 1}); b.null_operand(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> unit = unit_with_statement(c.statement).build();
        if (c.refusal) {
            try {
                read(unit);
                ADD_FAILURE() << "read";
            } catch (const Damaged& d) {
                EXPECT_STREQ(d.what(), c.refusal);
            }
        } else {
            EXPECT_NO_THROW(read(unit));
        }
        TearDown();
        SetUp();
    }
}

/* A block of assembly text between functions is an item of its own that
 * stands in the compile order where the chain of source order (item word 36)
 * puts it.  An item marked as a block that is also a defined function, or
 * that the source order reaches twice, would be linked behind itself: one
 * changed byte of a unit once made the compile order run without end. */
TEST_F(ReaderTest, AssemblyBlocksTakeOnePlaceInTheCompileOrder)
{
    const uint32_t block = FR_ITEM_ASM_ENTRY;
    struct Case {
        const char* what;
        uint32_t attributes[5];   /* the second flag word of items 0 to 4 */
        uint32_t source_next[5];  /* word 36 of items 0 to 4: the ordinal that follows, 0 none */
        const char* refusal;      /* nullptr: read, in the compile order `order` */
        const char* order;
    } cases[] = {
        /* main(1), f(3) defined; blocks 2 and 4 behind them */
        {"blocks in source order", {0, 0, block, 0, block}, {1, 2, 3, 4, 0}, nullptr, "1 2 3 4"},
        {"two blocks behind one function", {0, 0, block, 0, block}, {1, 2, 4, 0, 3}, nullptr, "1 2 4 3"},
        {"a defined function marked as a block", {0, block, block, 0, block}, {1, 2, 3, 4, 0},
         "アセンブラブロックの項目が関数の連鎖にある", nullptr},
        {"the last defined function marked as a block", {0, 0, block, block, block}, {1, 2, 3, 4, 0},
         "アセンブラブロックの項目が関数の連鎖にある", nullptr},
        {"the root marked as a block", {block, 0, block, 0, block}, {1, 2, 3, 4, 0},
         "ユニットの根がアセンブラブロックの項目になっている", nullptr},
        {"a block that two functions' source order reaches", {0, 0, block, 0, block}, {1, 2, 3, 2, 0},
         "アセンブラブロックの項目がソース順の連鎖に二度ある", nullptr},
        {"blocks whose source order comes back", {0, 0, block, 0, block}, {1, 2, 4, 0, 2},
         "アセンブラブロックの項目がソース順の連鎖に二度ある", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CifBuilder b;
        b.file_info("t.c");
        const uint32_t s_main = b.symbol(b.name("main"), 0, 0, 1, {{64, R::ref(2, 1)}});
        const uint32_t s_f = b.symbol(b.name("f"), 0, 0, 1, {{64, R::ref(2, 3)}});
        auto next = [&](int i) { return c.source_next[i] ? R::ref(2, c.source_next[i]) : 0u; };
        b.function({{0, 0}, {8, c.attributes[0]}, {12, R::ref(2, 1)}, {144, next(0)}});
        b.function({{0, 1}, {8, c.attributes[1]}, {12, R::ref(2, 3)}, {24, s_main}, {144, next(1)}});
        b.function({{0, 2}, {8, c.attributes[2]}, {144, next(2)}});
        b.function({{0, 3}, {8, c.attributes[3]}, {24, s_f}, {144, next(3)}});
        b.function({{0, 4}, {8, c.attributes[4]}, {144, next(4)}});
        b.node(0, {R::ref(2, 1)});
        b.end_list();
        b.node(0, {R::ref(2, 3)});
        b.end_list();
        const std::vector<uint8_t> unit = b.build();
        if (c.refusal) {
            try {
                read(unit);
                ADD_FAILURE() << "read";
            } catch (const Damaged& d) {
                EXPECT_STREQ(d.what(), c.refusal);
            }
        } else {
            ASSERT_NO_THROW(read(unit));
            std::string order;
            int guard = 0;
            for (const FunctionRecord* f = unit_root->NextCompile; f && guard < 10; f = f->NextCompile, ++guard)
                order += (order.empty() ? "" : " ") + std::to_string(f->FuncNo);
            EXPECT_EQ(order, c.order);
        }
        TearDown();
        SetUp();
    }
}

/* An array record whose flags make its virtual origin or a dimension's
 * multiplier a variable must name that variable: subscript expansion puts
 * it in the index expression (one changed byte of a unit once set a flag
 * over a constant word of 0). */
TEST_F(ReaderTest, VariableArrayTermsNameTheirVariables)
{
    struct Case {
        const char* what;
        uint32_t array_flags, dim_flags;
        bool multiplier_named;
        const char* refusal; /* nullptr: the unit is read */
    } cases[] = {
        {"constant terms", 0, 0, false, nullptr},
        {"a variable multiplier", 0, 1, true, nullptr},
        {"a variable multiplier that names nothing", 0, 1, false, "配列の次元の乗数の変数がない"},
        {"a variable virtual origin that names nothing", 1, 0, false, "配列の仮想原点の変数がない"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CifBuilder b;
        b.file_info("t.c");
        const uint32_t n = b.symbol(b.name("n"), 2, 4, 1);
        CifBuilder::Dim d{0, 9, c.multiplier_named ? (int32_t)n : 0, c.dim_flags};
        b.dimension({d}, c.array_flags);
        const std::vector<uint8_t> unit = b.build();
        if (c.refusal) {
            try {
                read(unit);
                ADD_FAILURE() << "read";
            } catch (const Damaged& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
        } else {
            EXPECT_NO_THROW(read(unit));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ReaderTest, ReferencesAreCheckedAgainstTheirTables)
{
    CifBuilder b;
    b.file_info("a.c");
    const uint32_t s = b.symbol(b.name("a"), 2, 4, 1, {{52, R::ref(4, 1)}}); /* next: ordinal 1 of 1 */
    (void)s;
    EXPECT_THROW(read(b.build()), Damaged);
    TearDown();
    SetUp();
    CifBuilder c;
    c.file_info("a.c");
    c.symbol(c.name("a"), 2, 4, 1, {{52, R::ref(5, 0)}}); /* a name where a symbol belongs */
    EXPECT_THROW(read(c.build()), Damaged);
}

} // namespace
