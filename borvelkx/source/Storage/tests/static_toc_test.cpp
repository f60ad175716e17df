/* Static allocation, the TOC and the storage phases on a hand-made unit. */
#include <cstring>

#include "Storage/static_symbol.h"
#include "Storage/storage_main.h"
#include "Storage/tests/storage_fixture.h"
#include "Storage/toc_support.h"

namespace {

// Builds a unit of two function records, root followed by func, hangs symbols on their lists, and
// compares the list order, section kinds, offsets and counters that come out. SetUp publishes root
// as unit_root, so code that walks the unit starts there and reaches func through NextDecl. The
// tests share global tables, counters and options, so TearDown drops the TOC and common state
// before the base fixture goes. It also clears unit_root, which would otherwise point into a
// destroyed fixture.
struct StaticTest : StorageFixture {
    FunctionRecord root{};
    void SetUp() override
    {
        StorageFixture::SetUp();
        root.NextDecl = &func;
        unit_root = &root;
        func.FuncNo = 1;
    }
    void TearDown() override
    {
        Toc_Term();
        Common_ClearOwner();
        Common_ClearChains();
        unit_root = nullptr;
        StorageFixture::TearDown();
    }
};

TEST_F(StaticTest, SectionsByTargetAndSize)
{
    // Eight bytes is the last size that goes to the short sections, and only for the PA target: 8
    // gives SK_SHORT_BSS and 9 gives SK_BSS. A size of -1 stands for an object whose size is not
    // known and must stay unplaced.
    const struct {
        const char* target;
        int32_t chain, size;
        uint32_t task_local;
        int32_t expected;
    } cases[] = {
        {"PPC", STATIC_CHAIN_STATIC, 8, 0, SK_BSS},        {"PA", STATIC_CHAIN_STATIC, 8, 0, SK_SHORT_BSS},
        {"PA", STATIC_CHAIN_STATIC, 9, 0, SK_BSS},         {"PPC", STATIC_CHAIN_STATIC, 9, 0, SK_BSS},
        {"PPC", STATIC_CHAIN_STATIC_INIT, 4, 0, SK_DATA},  {"PA", STATIC_CHAIN_STATIC_INIT, 4, 0, SK_SHORT_DATA},
        {"PPC", STATIC_CHAIN_STATIC, 4, SF_IS_TASK_LOCAL, SK_TLOCAL_BSS},
        {"PPC", STATIC_CHAIN_STATIC, -1, 0, SK_NO_LOCATION},
    };
    for (const auto& c : cases) {
        use_target(c.target);
        // A fresh symbol for each case, because allocation writes the section into the symbol and
        // a reused one would carry the earlier result.
        DictSymbol* s = var("s", CLASS_STATIC, c.size, 4);
        s->SymbolFlags |= c.task_local;
        *Static_ChainOf(&func, c.chain) = s;
        AllocateStaticChain(&func, c.chain);
        EXPECT_EQ(Sym_SectionKind(s), c.expected) << c.target << " " << c.size;
        EXPECT_EQ(*Static_ChainOf(&func, c.chain), s) << "the symbol stays on its chain";
        *Static_ChainOf(&func, c.chain) = nullptr;
    }
}

TEST_F(StaticTest, LargerBoundariesFirstCommonsLastUnplacedBehind)
{
    DictSymbol* b1 = var("b1", CLASS_STATIC, 1, 1);
    DictSymbol* b8 = var("b8", CLASS_STATIC, 8, 8);
    DictSymbol* ext = var("ext", CLASS_EXTERN_DEF, 4, 4);
    DictSymbol* b4 = var("b4", CLASS_STATIC, 4, 4);
    func.StaticSymbolList = chain({b1, b8, ext, b4});
    AllocateStaticChain(&func, STATIC_CHAIN_STATIC);
    // The boundaries 8, 4, 1 put b8 at 0, b4 at 8 and b1 at 12, so the counter ends at 13. The
    // four bytes of ext are not counted, as it is only moved behind the placed symbols.
    EXPECT_EQ(names(func.StaticSymbolList), (std::vector<std::string>{"b8", "b4", "b1", "ext"}));
    EXPECT_EQ(b4->Location, 0); /* addressed by name */
    EXPECT_EQ(Loc_GetCounter(SK_BSS), 13);
    /* PA mode places common definitions too, last in the owner of the collected ones */
    Common_SetOwner(&func);
    use_target("PA");
    // The counter still holds 13 from the first half, and the total checked below assumes a start
    // at 0.
    Loc_ResetBss();
    DictSymbol* c2 = var("c2", CLASS_COMMON_DEF, 16, 16);
    DictSymbol* d2 = var("d2", CLASS_STATIC, 12, 4);
    func.StaticSymbolList = chain({c2, d2});
    AllocateStaticChain(&func, STATIC_CHAIN_STATIC);
    EXPECT_EQ(names(func.StaticSymbolList), (std::vector<std::string>{"d2", "c2"}));
    // d2 takes 0 to 12, c2 is aligned from 12 up to 16 and ends at 32. With c2 first the counter
    // would have ended at 28, so the total also proves the order.
    EXPECT_EQ(Loc_GetCounter(SK_BSS), 32);
}

TEST_F(StaticTest, ArrayBoundaryAndExcludedSymbols)
{
    opt_storage_array_boundary = 16;
    DictSymbol* arr = var("arr", CLASS_STATIC, 10, 2);
    arr->TypeInfo |= TI_IS_ARRAY;
    DictSymbol* gone = var("gone", CLASS_STATIC, 4, 4);
    gone->StorageFlags |= SYM_IS_EXCLUDED;
    func.StaticSymbolList = chain({gone, arr});
    AllocateStaticChain(&func, STATIC_CHAIN_STATIC);
    // The option raises the boundary of the array from 2 to 16 in the symbol itself.
    EXPECT_EQ(arr->Boundary, 16);
    // An excluded symbol is unlinked from the list, unlike an unplaced one, which stays on it.
    EXPECT_EQ(names(func.StaticSymbolList), (std::vector<std::string>{"arr"}));
}

// Names of up to six characters fill a single group of the hash, while "_Sec_Data" and
// "counter_value" run past it and also check how groups are combined. As an example, "abc" sums to
// 36 + 37*63 + 38*3969 = 153189; its square has 35 bits, is shifted right by 14 to 1432304, and
// leaves 112 modulo 128.
TEST_F(StaticTest, TocNameHash)
{
    /* expected buckets worked out independently of the code */
    const struct {
        const char* name;
        uint32_t bucket;
    } cases[] = {{"", 0}, {"a", 68}, {"abc", 112}, {"_Sec_Data", 46}, {"main", 28}, {"counter_value", 86}, {"x9_Y", 90}};
    for (const auto& c : cases)
        EXPECT_EQ(Toc_NameHash(c.name, (int32_t)std::strlen(c.name)), c.bucket) << c.name;
}

TEST_F(StaticTest, TocSectionSymbolsAndEntries)
{
    DictSymbol* e1 = var("ext", CLASS_EXTERN_DECL, 4, 4);
    DictSymbol* e2 = var("ext", CLASS_EXTERN_DECL, 4, 4);
    DictSymbol* bss = var("bss", CLASS_STATIC, 4, 4);
    DictSymbol* fn = var("sf", CLASS_STATIC, 0, 4, ATTR_KIND_INTEGER, KIND_FUNCTION);
    DictSymbol* fn2 = var("sg", CLASS_STATIC, 0, 4, ATTR_KIND_INTEGER, KIND_FUNCTION);
    // Only sf has its address taken. That flag alone decides whether a static function gets a TOC
    // entry, so sg is the counterexample.
    fn->TypeInfo |= TI_ADDRESS_IS_TAKEN;
    root.ExternSymbolList = e1;
    func.ExternSymbolList = e2;
    root.StaticSymbolList = bss;
    Toc_Init();
    Toc_CreateSectionSymbols();
    Toc_CreateEntries();
    std::vector<std::string> chain_names = names(Toc_GetChain());
    EXPECT_EQ(chain_names, (std::vector<std::string>{"_Sec_Int_Literal", "_Sec_Float_Literal", "_Sec_String_Literal",
                                                     "_Sec_Aggregate_Literal", "_Sec_Data", "_Sec_Bss",
                                                     "_Sec_Task_Local_Bss", "ext"}));
    DictSymbol* toc = Toc_GetAddressingSymbol(e1);
    ASSERT_NE(toc, nullptr);
    // Seven section symbols of 4 bytes come first, so the first named entry lies at 7 * 4 = 28.
    EXPECT_EQ(toc->Location, 28);
    EXPECT_EQ(Toc_GetAddressingSymbol(e2), toc); /* one name, one TOC symbol */
    EXPECT_TRUE(toc->StorageFlags & SYM_IS_TOC_SYMBOL);
    // Static data is found through its section, so the kind must be set before the lookup.
    Sym_SetSectionKind(bss, SK_BSS);
    EXPECT_EQ(names(Toc_GetAddressingSymbol(bss))[0], "_Sec_Bss");
    EXPECT_EQ(Toc_GetAccessKind(fn2), 0);
    EXPECT_EQ(Toc_GetAddressingSymbol(fn2), nullptr);
    // sf is on no list, so Toc_CreateEntries did not see it. This call creates its entry, at the
    // next free offset, 32.
    EXPECT_EQ(Toc_GetAccessKind(fn), 1);
    ASSERT_NE(Toc_GetAddressingSymbol(fn), nullptr);
    EXPECT_EQ(Toc_GetAddressingSymbol(fn)->Location, 32);
    Sym_SetSectionKind(bss, SK_STACK);
    // A static variable in a section without a TOC symbol is an internal error that ends the
    // process. EXPECT_EXIT runs the call in a child process, so the test goes on with its state
    // unchanged.
    EXPECT_EXIT(Toc_GetAddressingSymbol(bss), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(Toc_GetTocBase(), ::testing::ExitedWithCode(11), "");
    Csym* f = Dict_NewCsym(ATTR_FLOAT_8, 8);
    EXPECT_EQ(names(Toc_GetSymbol(f))[0], "_Sec_Float_Literal");
}

TEST_F(StaticTest, MinimumTocKeepsOneBaseAndAnAddressTable)
{
    opt_storage_minimum_toc = 1;
    Toc_Init();
    Toc_CreateSectionSymbols();
    EXPECT_EQ(names(Toc_GetChain()), (std::vector<std::string>{"_COM_TOC", "_Sec_Task_Local_Bss"}));
    DictSymbol* table = Toc_GetTocBase();
    ASSERT_NE(table, nullptr);
    // Six sections have a 4-byte table entry; the task-local one has its own TOC symbol instead.
    EXPECT_EQ(table->ByteOrBitSize, 6 * 4);
    // The fixture has reset the task-local counter and nothing was placed since, so the section
    // counts as empty.
    Toc_DropEmptyTaskLocalSection();
    EXPECT_EQ(names(Toc_GetChain()), (std::vector<std::string>{"_COM_TOC"}));
    // The fixture's TearDown does not restore this option, so it is put back here for the tests
    // that follow.
    opt_storage_minimum_toc = 0;
}

TEST_F(StaticTest, PhasesPlaceNothingWhenSwitchedOffAndCollectCommonsLast)
{
    opt_storage_run = 0;
    DictSymbol* s = var("s", CLASS_STATIC, 4, 4);
    root.StaticSymbolList = s;
    StorageStart();
    EXPECT_EQ(Sym_SectionKind(s), SK_NO_LOCATION);
    opt_storage_run = 1;
    opt_storage_collect_common_def = 1;
    FunctionRecord second{};
    second.FuncNo = 2;
    // The unit is now root, func, second, which makes second the last function and the one that
    // receives the collected common definitions.
    func.NextDecl = &second;
    DictSymbol* com = var("com", CLASS_COMMON_DEF, 4, 4);
    DictSymbol* keep = var("keep", CLASS_STATIC, 4, 4);
    func.StaticSymbolList = chain({com, keep});
    StorageStart();
    EXPECT_EQ(names(func.StaticSymbolList), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(names(second.StaticSymbolList), (std::vector<std::string>{"com"}));
    EXPECT_EQ(Sym_SectionKind(s), SK_BSS);
    StorageEnd();
    // second is a local of this test while func belongs to the fixture, so the link must not
    // outlive this scope.
    func.NextDecl = nullptr;
}

} // namespace
