/* The storage dump's symbol lines in both forms and its member indentation. */
#include "Storage/dump_storage.h"
#include "Storage/tests/storage_fixture.h"

namespace {

struct DumpTest : StorageFixture {
    void TearDown() override
    {
        // The option is global and the tests switch it to 0, so it goes back to 1 here whatever
        // the outcome of the test.
        opt_storage_kx_symbol_dump = 1;
        StorageFixture::TearDown();
    }
    // Returns the long form of one symbol from its name on, so that whatever is printed before "
    // NAME:" cannot disturb the comparison. If that text were missing, substr would throw and the
    // test would fail. The long form stays switched on afterwards.
    static std::string long_line(DictSymbol* s)
    {
        opt_storage_kx_symbol_dump = 0;
        testing::internal::CaptureStderr();
        Dump_Symbol(s);
        std::string out = testing::internal::GetCapturedStderr();
        return out.substr(out.find("  NAME:"));
    }
};

TEST_F(DumpTest, SymbolLines)
{
    DictSymbol* named = var("abc", CLASS_STATIC, 4, 4);
    Sym_SetSectionKind(named, SK_BSS);
    named->Location = 12;
    DictSymbol* nameless = var("x", CLASS_AUTO, 2, 2);
    // Without an identifier the long form prints a full-width question mark and the short form
    // prints <nul>.
    nameless->Ident = nullptr;
    DictSymbol* odd = var("t", CLASS_STATIC, 8, 8);
    odd->TypeInfo |= TI_IS_STRUCT | TI_IS_ARRAY;
    const struct {
        DictSymbol* symbol;
        int32_t section;
        const char* expected;
    } cases[] = {
        {named, SK_BSS,
         "  NAME:abc  ATTR:UI_4  SECTION:BSS  CLASS:STATIC  KIND:OBJ  LOC:12  BND:4  BIT:0  TOC:0  INIT_VALUE:0  SIZE:4  "
         "スカラ\n"},
        {nameless, SK_VEC_INST,
         "  NAME:？  ATTR:UI_2  SECTION:？  CLASS:AUTO  KIND:OBJ  LOC:0  BND:2  BIT:0  TOC:0  INIT_VALUE:0  SIZE:2  スカラ\n"},
        {odd, SK_TLOCAL_BSS,
         "  NAME:t  ATTR:STRUCT  SECTION:？  CLASS:STATIC  KIND:OBJ  LOC:0  BND:8  BIT:0  TOC:0  INIT_VALUE:0  SIZE:8  "
         "構造体配列\n"},
    };
    for (const auto& c : cases) {
        Sym_SetSectionKind(c.symbol, c.section);
        EXPECT_EQ(long_line(c.symbol), c.expected);
    }
    // The short form goes to stdout, the long one to stderr, hence the other capture. Location 12
    // appears in hexadecimal as 0000000c.
    opt_storage_kx_symbol_dump = 1;
    testing::internal::CaptureStdout();
    Dump_Symbol(named);
    Dump_Symbol(nameless);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Sec:0000-Map:00000000-Loc:0000000c-Bnd:04- Class:STATIC Kind:OBJ Siz:0004 : abc\n"
              "Sec:0000-Map:00000000-Loc:00000000-Bnd:02- Class:AUTO Kind:OBJ Siz:0002 : <nul>\n");
}

TEST_F(DumpTest, NestedMembersAreIndentedByTheirPlace)
{
    DictSymbol* outer = var("o", CLASS_STATIC, 12, 4);
    outer->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* first = var("m1", CLASS_STATIC, 4, 4, ATTR_KIND_INTEGER, KIND_TYPE_MEMBER);
    DictSymbol* inner = var("m2", CLASS_STATIC, 8, 4, ATTR_KIND_INTEGER, KIND_TYPE_MEMBER);
    inner->TypeInfo |= TI_IS_STRUCT;
    DictSymbol* deep = var("m3", CLASS_STATIC, 4, 4, ATTR_KIND_INTEGER, KIND_TYPE_MEMBER);
    outer->MemberList = chain({first, inner});
    inner->MemberList = deep;
    opt_storage_kx_symbol_dump = 0;
    testing::internal::CaptureStderr();
    Dump_SymbolTree(outer);
    const std::string out = testing::internal::GetCapturedStderr();
    std::vector<std::string> prefixes;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        // What stands before the address is the indentation. A line without "0x" is kept whole, so
        // stray output shows up as a mismatch.
        prefixes.push_back(line.substr(0, line.find("0x")));
        at = end + 1;
    }
    // The aggregate and its direct members start at the margin; only m3, a member of a member, is
    // indented, by two spaces.
    EXPECT_EQ(prefixes, (std::vector<std::string>{"", "", "", "  "}));
    EXPECT_EXIT(Dump_FuncDict(nullptr), ::testing::ExitedWithCode(11), "");
}

} // namespace
