/* The LIL dump as C-like text: registers, immediates, constants, leaves,
 * statements, blocks and the exits of a block. */
#include <cstring>
#include <string>
#include <vector>

#include "BBlock/tests/ir_fixture.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/il_make.h"
#include "KXLilGen/tests/lil_dump_text.h"
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <algorithm>
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "platform/mbcs.h"

namespace {

// Lets a test build small LIL trees by hand and dump them directly. IrFixture supplies the
// function and the blocks pro, epi and end, and a test hangs its own statement lists or symbol on
// them.
struct LilDumpTest : IrFixture {
    void SetUp() override
    {
        IrFixture::SetUp();
        opt_lilgen_dump_attr = 1; /* the option's default */
    }
    static ILNode* typed(int kind, uint32_t attribute, uint32_t type_code)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetNodeType(n, attribute, type_code);
        return n;
    }
    // The byte size sits from bit 20 up and the 2 marks a signed type, so a signed four-byte
    // integer is 0x400002.
    static uint32_t si4() { return (4u << 20) | 2u; }
    // The value is taken as 64 bits, so imm(-1) and imm(0xFFFFFFFFll) are different immediates. No
    // type is set, which is why no type brackets appear in the dumps of these nodes.
    static ILNode* imm(int64_t v)
    {
        ILNode* n = IL_NewNode(IL_IMMEDIATE);
        Lil_SetImmediateValue(n, v);
        return n;
    }
};

TEST(LilDumpRegisters, NamesByNumber)
{
    // Numbers start at 1, so 1 is r0 and 15 is r14. Register 61 is one past dr0, hence dr2; part 1
    // selects its second half, fr3, and part 4 the whole pair. The fv names step by four: 27 is
    // three past fv0, hence fv12. Numbers without a name, such as 0, 96 and 102, fall back to
    // reg_no=N.
    const struct {
        int32_t reg, part;
        const char* expected;
    } cases[] = {
        {1, 4, "r0"},        {15, 4, "r14"},      {16, 4, "sp"},        {18, 0, "t-bit"},      {18, 3, "cs-bit"},
        {19, 4, "mach"},     {24, 4, "fv0"},      {27, 4, "fv12"},      {44, 4, "rd0"},        {56, 4, "gbr"},
        {61, 1, "dr2(fr3)"}, {61, 4, "dr2(w)"},   {60, 0, "dr0(fr0)"},  {68, 4, "fr0"},        {88, 0, "a0g"},
        {89, 4, "a1"},       {101, 4, "tbr"},     {96, 4, "reg_no=96"}, {0, 4, "reg_no=0"},    {102, 4, "reg_no=102"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text([&](FILE* f) { LIL_DumpRegister(f, c.reg, c.part); }), c.expected) << c.reg;
    /* the bit registers never stand alone in LIL: an error text, and the dump goes on */
    for (int32_t reg : {17, 98, 100}) {
        const std::string out = Text([&](FILE* f) {
            LIL_DumpRegister(f, reg, 4);
            std::fputs("|next", f);
        });
        EXPECT_NE(out.find("|next"), std::string::npos) << reg;
        // Only the opening bracket is compared, which leaves the wording of the error text free to
        // change.
        EXPECT_EQ(out[0], '<') << reg;
    }
}

TEST_F(LilDumpTest, Leaves)
{
    // Here -1 prints in decimal, while 0xFFFFFFFF, too large for a signed 32-bit word, prints as
    // two hex halves. The high half has no leading zeros and the low half has eight digits.
    EXPECT_EQ(Text([](FILE* f) { LIL_DumpLeaf(f, imm(-1)); }), "immediate[-1]");
    EXPECT_EQ(Text([](FILE* f) { LIL_DumpLeaf(f, imm(0xFFFFFFFFll)); }), "immediate[0x0_ffffffff]");
    EXPECT_EQ(Text([](FILE* f) { LIL_DumpLeaf(f, imm(1ll << 32)); }), "immediate[0x1_00000000]");
    ILNode* and_node = typed(IL_AND, si4(), ATTR_KIND_INTEGER);
    ILNode* minus = imm(-1);
    IL_SetOp(and_node, 2, minus);
    // The dump receives just the leaf, so it can learn that the immediate is an operand of an AND
    // only through this parent link. There the same -1 prints as a full hex mask instead of a
    // decimal number.
    IL_SetParent(minus, and_node);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpLeaf(f, minus); }), "immediate[0xffffffff_ffffffff]");
    ILNode* odd = imm(5);
    Lil_SetField(odd, LF_KindOfImmediate, 3);
    EXPECT_NE(Text([&](FILE* f) { LIL_DumpLeaf(f, odd); }).find("immediate<"), std::string::npos)
        << "an immediate of another kind prints an error text";

    ILNode* temp = typed(IL_LIL_TEMP, si4(), ATTR_KIND_INTEGER);
    IL_SetWord32(temp, IL_WORD_LIL_TEMP, 7);
    // With no marks set the temp prints as [L]; TEMP_GLOBAL below turns that into [G]. No register
    // bracket appears until a required register is stored.
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpLeaf(f, temp); }), "temp[#7][si4][i][L]");
    IL_SetWord32(temp, LIL_WORD_TEMP_MARKS, TEMP_GLOBAL | TEMP_LAST_USE);
    Lil_SetField(temp, LF_LilTempRequiredRegNo, 61);
    Lil_SetField(temp, LF_LilTempRequiredRegPart, 1);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpLeaf(f, temp); }), "temp[#7][si4][i][G][last][dr2(fr3)]");
    // This overwrites the whole marks word, so the global and last-use marks go away and [L]
    // returns. The required register is kept in separate fields and still prints.
    IL_SetWord32(temp, LIL_WORD_TEMP_MARKS, TEMP_PREDICATE);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpLeaf(f, temp); }), "temp[#7][si4][i][L][dr2(fr3)][Is_Predicate]");
    ILNode* id = typed(IL_LIL_ID, si4(), ATTR_KIND_INTEGER);
    // Nothing but a type and a register is set on the id, so its first pair of brackets stays
    // empty.
    Lil_SetField(id, LF_LilIdRequiredRegNo, 88);
    Lil_SetField(id, LF_LilIdRequiredRegPart, 0);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpLeaf(f, id); }), "id[][si4][i][a0g]");
    Lil_SetField(id, LF_LilIdIsPredicate, 1);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpLeaf(f, id); }), "id[][si4][i][a0g][Is_Predicate]");

    ILNode* reg = IL_NewNode(IL_REG);
    Lil_SetField(reg, LF_RegNo, 16);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpLeaf(f, reg); }), "reg[sp]");
}

/* Each mark of a dictionary symbol, alone, in its place after the name, kind
 * and location. */
TEST_F(LilDumpTest, SymbolMarks)
{
    // A flag decides whether its mark prints, not the value beside it: a fixed address of 0 still
    // gives [Adr(00000000)], and a library symbol numbered 0 gives [RunTime(0)]. GlobalRegister 0
    // adds no mark, 15 is R15, 16 is FR0 and 32 is DR0, unlike LIL_DumpRegister, where 15 is r14.
    // Marks keep a fixed order, such as TBR, Adr, Abs32, however the setter combines the flags.
    const struct {
        void (*set)(DictSymbol&);
        const char* tail;
    } cases[] = {
        {[](DictSymbol&) {}, "(0-0)"},
        {[](DictSymbol& s) { s.RangeFirst = 3, s.RangeLast = 9; }, "(3-9)"},
        {[](DictSymbol& s) { s.GlobalRegister = 15; }, "(0-0)[R15]"},
        {[](DictSymbol& s) { s.GlobalRegister = 16; }, "(0-0)[FR0]"},
        {[](DictSymbol& s) { s.GlobalRegister = 31; }, "(0-0)[FR15]"},
        {[](DictSymbol& s) { s.GlobalRegister = 32; }, "(0-0)[DR0]"},
        {[](DictSymbol& s) { s.BackFlags = SYM3_RUNTIME_LIBRARY, s.RunTimeNo = 12; }, "(0-0)[Lib][RunTime(12)]"},
        {[](DictSymbol& s) { s.BackFlags = SYM3_RUNTIME_LIBRARY, s.ExtraFlags = 1u << EF_PACK_SHIFT; },
         "(0-0)[Lib][Pack1][RunTime(0)]"},
        {[](DictSymbol& s) { s.BackFlags = SYM3_MAP_OPTIMIZED | SYM3_REFERENCED; }, "(0-0)[MapOpt][Ref]"},
        {[](DictSymbol& s) { s.ExtraFlags = EF_FIXED_ADDRESS, s.Word43 = 0xFFFF8000u; }, "(0-0)[Adr(ffff8000)]"},
        {[](DictSymbol& s) { s.ExtraFlags = EF_FIXED_ADDRESS; }, "(0-0)[Adr(00000000)]"},
        {[](DictSymbol& s) { s.ExtraFlags = EF_ABS16; }, "(0-0)[Abs16]"},
        {[](DictSymbol& s) { s.ExtraFlags = EF_ABS20 | EF_ABS28 | EF_ABS32; }, "(0-0)[Abs20][Abs28][Abs32]"},
        {[](DictSymbol& s) { s.ExtraFlags = EF_TBR_FUNCTION | EF_FIXED_ADDRESS | EF_ABS32, s.Word43 = 16; },
         "(0-0)[TBR(sec:0)][Adr(00000010)][Abs32]"},
        {[](DictSymbol& s) { s.StackRef = &s; }, "(0-0)[SPref]"},
    };
    for (const auto& c : cases) {
        // A fresh zeroed symbol for each case keeps the marks of one case out of the next; the
        // name, kind and location set here produce the common prefix.
        DictSymbol s{};
        s.Ident = Dict_NewIdent("v");
        Sym_SetKind(&s, KIND_OBJECT);
        s.Location = 4;
        c.set(s);
        EXPECT_EQ(Text([&](FILE* f) { LIL_DumpSymbol(f, &s); }), std::string("'v'(kind:obj)(loc:4)") + c.tail) << c.tail;
    }
}

TEST_F(LilDumpTest, Constants)
{
    // Zeroed, aligned storage for one Csym with 16 spare bytes behind it, so the eight-byte value
    // copied into ConstValue has room even past the end of the struct. The pointer refers to the
    // Box's own bytes, so a copied Box would still point into the original.
    struct Box {
        alignas(8) unsigned char bytes[sizeof(Csym) + 16] = {};
        Csym* c = reinterpret_cast<Csym*>(bytes);
    };
    // Zero prints bare. Other values are sign-extended from their own size: the single byte 0xFF
    // reads as -1, with its raw hex and type in parentheses. For eight bytes the hex halves come
    // first, and 1 << 32 shows **** in the decimal place.
    const struct {
        uint32_t size;
        bool is_signed;
        uint64_t value;
        const char* expected;
    } cases[] = {
        {1, true, 0, "0"},
        {1, true, 0xFF, "-1(0xff[si1])"},
        {4, true, 0xFFFFFFFF, "-1(0xffffffff[si4])"},
        {8, true, 0x80000000ull, "0x0_80000000(-2147483648[si8])"},
        {8, true, 1ull << 32, "0x1_00000000(****[si8])"},
    };
    for (const auto& t : cases) {
        Box box;
        box.c->TypeWord = ATTR_KIND_INTEGER;
        box.c->Attribute = (t.size << 20) | (t.is_signed ? 2u : 0u);
        box.c->ByteSize = (int32_t)t.size;
        // Eight bytes are copied whatever the size. On a little-endian host the low-order byte
        // comes first, so a one-byte constant finds its 0xFF at the start.
        std::memcpy(box.c->ConstValue, &t.value, 8);
        EXPECT_EQ(Text([&](FILE* f) { LIL_DumpConstant(f, box.c); }), t.expected) << t.expected;
    }
    Box zero;
    zero.c->TypeWord = 0;
    const std::string out = Text([&](FILE* f) { LIL_DumpConstant(f, zero.c); });
    // The literal is converted because the dump emits its error text in Shift-JIS; a comparison
    // with the unconverted literal could fail on encoding alone.
    EXPECT_EQ(out, Plat_ToShiftJis("<CSymbolの属性がおかしい>")) << "an attribute of code 0 prints an error text";
    /* a 16-byte signed integer (ATTR code 17) has no constant form in LIL either */
    Box wide;
    wide.c->TypeWord = ATTR_KIND_INTEGER;
    wide.c->Attribute = (16u << 20) | 2u;
    wide.c->ByteSize = 16;
    // Makes sure the size and sign bits really yield code 17; otherwise the error text below might
    // appear for a different reason and prove nothing about 16-byte integers.
    ASSERT_EQ(Csym_AttrCode(wide.c), ATTR_SIGNED_INT_16);
    const std::string wide_out = Text([&](FILE* f) {
        LIL_DumpConstant(f, wide.c);
        std::fputs("|next", f);
    });
    EXPECT_EQ(wide_out, Plat_ToShiftJis("<CSymbolの属性がおかしい>") + "|next") << "code 17 prints an error text";
}

TEST_F(LilDumpTest, StatementsAndBlocks)
{
    /* temp = int_add(temp, immediate[8]) */
    ILNode* dest = typed(IL_LIL_TEMP, si4(), ATTR_KIND_INTEGER);
    IL_SetWord32(dest, IL_WORD_LIL_TEMP, 1);
    ILNode* add = typed(IL_INT_ADD, si4(), ATTR_KIND_INTEGER);
    ILNode* src = typed(IL_LIL_TEMP, si4(), ATTR_KIND_INTEGER);
    IL_SetWord32(src, IL_WORD_LIL_TEMP, 2);
    // Operands are numbered from 1. The dump puts a comma and a blank after each operand, the last
    // one included, which is why the expected call ends in ", );". For the assignment, operand 1
    // is the destination and operand 2 the source.
    IL_SetOp(add, 1, src);
    IL_SetOp(add, 2, imm(8));
    ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(assign, 1, dest);
    IL_SetOp(assign, 2, add);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpNode(f, assign); }),
              "temp[#1][si4][i][L] = int_add[si4][i](temp[#2][si4][i][L], immediate[8], );");

    ILNode* ret = IL_NewNode(IL_LIL_RETURN);
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpNode(f, ret); }), "return ();");

    /* a block with one statement, left unconditionally */
    ILNode* list = IL_NewNode(IL_LIL_STMT_LIST);
    // A block's list does not hold statements directly: it holds heads, and each head carries its
    // statement as operand 1.
    ILNode* head = IL_NewNode(IL_LIL_STMT_HEAD);
    IL_SetOp(head, 1, assign);
    IL_ListAppend(list, head);
    pro->Stmt = list;
    pro->TripCount = -1.0f;
    // The goto line has no statement behind it; the list holds just the assignment. It comes from
    // the block's unconditional edge to epi, so changing the edges changes the text even when the
    // statements stay the same.
    EXPECT_EQ(Text([&](FILE* f) { LIL_DumpBBlock(f, pro); }),
              "BB" + std::to_string(pro->Number) + ":\t/* func prolog */\n"
              "    temp[#1][si4][i][L] = int_add[si4][i](temp[#2][si4][i][L], immediate[8], );\n"
              "    (goto BB" + std::to_string(epi->Number) + ";)\n\n");

    EXPECT_EQ(Hopt_GetBBlockExitKind(pro), HOPT_EXIT_UNCOND);
    EXPECT_EQ(Hopt_GetSuccOfEdgeKind(pro, EDGE_UNCOND), epi);
    EXPECT_EQ(Hopt_GetBBlockExitKind(end), HOPT_EXIT_NONE);
    // Asking for an edge kind the block lacks ends the process with exit status 11. EXPECT_EXIT
    // runs the call in a child process, so the test itself carries on, and the empty pattern
    // accepts whatever is written to stderr.
    EXPECT_EXIT(Hopt_GetSuccOfEdgeKind(pro, EDGE_TAKEN), ::testing::ExitedWithCode(11), "");
}

TEST_F(LilDumpTest, EdgeListsBreakAfterEight)
{
    std::vector<BBlock*> preds;
    // Nine edges are one more than a line of the list takes, which forces exactly the break looked
    // for below.
    for (int i = 0; i < 9; ++i) {
        preds.push_back(BBlock_New());
        BBlock_Connect(preds.back(), end, EDGE_UNCOND);
    }
    const std::string out = Text([&](FILE* f) { LIL_DumpEdgeList(f, end->HeadPredList); });
    const size_t brk = out.find("\n                ");
    ASSERT_NE(brk, std::string::npos) << out;
    // Eight entries need seven commas between them, and the line break takes the place of the
    // eighth.
    EXPECT_EQ(std::count(out.begin(), out.begin() + (long)brk, ','), 7) << out;
    // The offset of 17 skips the newline and the sixteen blanks of the continuation indent.
    EXPECT_EQ(out.substr(brk + 17, 2), "BB") << "the ninth follows the break without a comma: " << out;
    EXPECT_EQ(Text([](FILE* f) { LIL_DumpEdgeList(f, nullptr); }), "None\n");
}

TEST_F(LilDumpTest, OptionDumpAndStatementTree)
{
    opt_lilgen_kxc_division = 4;
    opt_lilgen_kx_base_copy = opt_lilgen_kxc_rtnext = opt_lilgen_kxc_fpchg = opt_lilgen_kxc_speed_div = 1;
    opt_lilgen_kxc_double_2_regs = 2; /* not exactly 1: FALSE */
    const std::string out = Text([](FILE* f) { LIL_DumpLilGenOptions(f); });
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20) << "a blank line, 18 option lines and a blank line";
    // The newlines at both ends make the search match a complete line, so a longer option name or
    // trailing text would not pass.
    EXPECT_NE(out.find("\nLilGen_Option_KXC_Division = DIVCPU_INLINE\n"), std::string::npos);
    EXPECT_NE(out.find("\nLilGen_Option_KXC_Double_2_Regs= FALSE\n"), std::string::npos);
    EXPECT_NE(out.find("\nLilGen_Option_KX_BaseCopy = TRUE\n"), std::string::npos);
    opt_lilgen_kxc_double_2_regs = 0;

    // The dump name differs from the constant's name; ILMake_KindByName accepts the same
    // "LIL_CALL" and leads back to IL_MACHINE_CALL.
    EXPECT_STREQ(LIL_KindName(IL_MACHINE_CALL), "LIL_CALL");
    ILNode* list = IL_NewNode(IL_LIL_STMT_LIST);
    ILNode* head = IL_NewNode(IL_LIL_STMT_HEAD);
    IL_SetWord32(head, LIL_WORD_STMT_NO, 3);
    IL_SetOp(head, 1, IL_NewNode(IL_MACHINE_CALL));
    IL_ListAppend(list, head);
    pro->Stmt = list;
    const std::string tree = Text([&](FILE* f) { LIL_TreeDumpBBlock(f, pro); });
    // Node addresses differ from run to run, so the searches compare only the text on either side
    // of them. Statement number 3 is padded to five digits.
    EXPECT_NE(tree.find("  HeadOfVarChild [0x"), std::string::npos) << tree;
    EXPECT_NE(tree.find("] -> StmtNo.00003 LIL_STMT_HEAD\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("] -> LIL_CALL\n  }\n"), std::string::npos) << tree;
    // Without a statement list the tree dump shrinks to the block's heading.
    pro->Stmt = nullptr;
    EXPECT_EQ(Text([&](FILE* f) { LIL_TreeDumpBBlock(f, pro); }), "\nBB" + std::to_string(pro->Number) + ":\n");
}

TEST_F(LilDumpTest, CSourceFormOfTheLil)
{
    /* f: temp = lil_const si4 -1; temp = lil_const si8 2^32; temp = a string
     * with a quote, a backslash, a line break and a control character */
    struct Box {
        alignas(8) unsigned char bytes[sizeof(Csym) + 16] = {};
        Csym* c = reinterpret_cast<Csym*>(bytes);
    } minus_one, big, quoted;
    minus_one.c->TypeWord = big.c->TypeWord = ATTR_KIND_INTEGER;
    minus_one.c->Attribute = (4u << 20) | 2u;
    minus_one.c->ByteSize = 4;
    std::memset(minus_one.c->ConstValue, 0xFF, 4);
    big.c->Attribute = (8u << 20) | 2u;
    big.c->ByteSize = 8;
    const uint64_t value = 1ull << 32;
    std::memcpy(big.c->ConstValue, &value, 8);
    quoted.c->TypeWord = ATTR_KIND_STRING;
    quoted.c->ByteSize = 8;
    // Seven characters and the terminating zero make up the ByteSize of 8.
    std::memcpy(quoted.c->ConstValue, "a\"b\\c\n\001", 8);
    ILNode* list = IL_NewNode(IL_LIL_STMT_LIST);
    for (Box* b : {&minus_one, &big, &quoted}) {
        ILNode* k = typed(IL_LIL_CONST, b == &big ? ((8u << 20) | 2u) : si4(), ATTR_KIND_INTEGER);
        // The node refers to the Csym inside the Box, so the three boxes have to stay alive until
        // ILMake_WriteLil has run.
        IL_SetWordPtr(k, LIL_WORD_CONST_CSYM, b->c);
        ILNode* t = typed(IL_LIL_TEMP, si4(), ATTR_KIND_INTEGER);
        ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
        IL_SetOp(assign, 1, t);
        IL_SetOp(assign, 2, k);
        ILNode* head = IL_NewNode(IL_LIL_STMT_HEAD);
        IL_SetOp(head, 1, assign);
        IL_ListAppend(list, head);
    }
    pro->Stmt = list;
    DictSymbol f_symbol{};
    // The name's text lies at the end of DictIdent, so spare bytes follow the struct. With length
    // 1 and the text f, the output file becomes lil_make_f.
    alignas(8) unsigned char ident[sizeof(DictIdent) + 4] = {};
    auto* id = reinterpret_cast<DictIdent*>(ident);
    id->length = 1;
    id->text[0] = 'f';
    f_symbol.Ident = id;
    func.Symbol = &f_symbol;

    // mkdtemp replaces the trailing X characters in place, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/lil_make_testXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    // ILMake_WriteLil is given a relative name, so the file lands in the current directory; moving
    // into a fresh one keeps it away from other files.
    ASSERT_EQ(chdir(dir), 0);
    opt_lilgen_il_make_dump = 1;
    ILMake_WriteLil("lil_make");
    std::ifstream in("lil_make_f");
    std::stringstream text;
    text << in.rdbuf();
    // rmdir removes only an empty directory, so the file has to go first, and the working
    // directory is restored before the removal.
    std::remove("lil_make_f");
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
    // The symbol and the boxes live on this test's stack while func and pro belong to the fixture,
    // so both links are cut before the fixture is torn down.
    func.Symbol = nullptr;
    pro->Stmt = nullptr;

    const std::string out = text.str();
    // rfind with position 0 matches at the very start or not at all, so these three lines must
    // open the file.
    EXPECT_EQ(out.rfind("long long _builtin_lil_make(char *, ...);\n#define lil_make _builtin_lil_make\nint _null;\n", 0), 0u)
        << out;
    EXPECT_NE(out.find("-1 /* (0xffffffff) si4 */"), std::string::npos) << out;
    // Both hex halves have eight digits here, unlike the 0x1_00000000 of LIL_DumpConstant.
    EXPECT_NE(out.find("4294967296 /* (0x00000001_00000000) si8 */"), std::string::npos) << out;
    EXPECT_NE(out.find("\"a\\\"b\\\\c\\n\\001\" /* string */"), std::string::npos) << out;
    EXPECT_NE(out.find("lil_make(\"LIL_CONST,si4,LilConstRequiredRegPart=REG_LEFT,LilConstRequiredRegNo=UN,"), std::string::npos)
        << out;
    // A cheap check of the nesting over the whole text; it works because the test string contains
    // no parentheses.
    EXPECT_EQ(std::count(out.begin(), out.end(), '('), std::count(out.begin(), out.end(), ')')) << out;
}

// The value parsers and the kind names of the reader.
TEST(LilDumpReader, IlMakeReaderParsers)
{
    EXPECT_EQ(ILMake_KindByName("LIL_CALL", 8), IL_MACHINE_CALL);
    EXPECT_EQ(ILMake_KindByName("E_DECIMAL", 9), 163);
    EXPECT_EQ(ILMake_KindByName("MAX_PRINCIPLE_CODE", 18), 0);
    EXPECT_EQ(ILMake_KindByName("LIL_TEMP", 8), IL_LIL_TEMP);
    // A prefix of a kind name is not accepted: unknown names give 0, as MAX_PRINCIPLE_CODE does.
    EXPECT_EQ(ILMake_KindByName("LIL_TEM", 7), 0);
    // Uses the numbering of LIL_DumpRegister, where r0 is 1, so R4 is 5 and 0 is left to mean no
    // register.
    EXPECT_EQ(ILMake_ParseRegName("R4"), 5);
    EXPECT_EQ(ILMake_ParseRegName(""), 0);
    EXPECT_EQ(ILMake_ParseRegPart("REG_RIGHT"), 1);
    EXPECT_EQ(ILMake_ParseRegPart("2"), 2);
    // Text that is no valid part falls back to 4, the number LIL_DumpRegister prints as the whole
    // register.
    EXPECT_EQ(ILMake_ParseRegPart("3"), 4);
    EXPECT_EQ(ILMake_ParseRegPart("ERROR"), 4);
    // DEFINE is also the start of this name, so the parser has to tell the full names apart to
    // return 3 and not 1.
    EXPECT_EQ(ILMake_ParseRefKind("DEFINE_AND_USE"), 3);
    EXPECT_EQ(ILMake_ParseRefKind("DEFINE"), 1);
    EXPECT_EQ(ILMake_ParseRefKind("ADDRESS_REF"), 4);
    EXPECT_EQ(ILMake_ParseRefKind("junk"), 0);
    EXPECT_EQ(ILMake_ParseBool("TRUE"), 1);
    EXPECT_EQ(ILMake_ParseBool("1"), 1);
    EXPECT_EQ(ILMake_ParseBool("FALSE"), 0);
    EXPECT_EQ(ILMake_ParseBool(""), 0);
}

} // namespace
