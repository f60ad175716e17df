/* The section information over hand-built units: which alignment bytes of the
 * common parameter record's named sections a unit's literals and data clear.
 * Every case starts from entries 2, 3 and 5 with all four bytes 4. */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXfinal/orv_section.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

using Aligns = std::array<uint8_t, 4>; /* P, C, D, B */
const Aligns kAll{4, 4, 4, 4};

struct Unit {
    COMINF cominf{};
    CominfSection entries[3]{};
    UnitDict dict{};
    FunctionRecord root{};
    FunctionRecord nested{};
    DictSymbol symbols[8]{};
    Csym literals[4]{};
    int used = 0, used_literals = 0;

    Unit()
    {
        const int32_t numbers[3] = {2, 3, 5};
        for (int i = 0; i < 3; ++i) {
            entries[i].number = numbers[i];
            for (uint8_t& a : entries[i].align)
                a = 4;
            entries[i].next = i < 2 ? &entries[i + 1] : nullptr;
        }
        cominf.section_name_list = &entries[0];
        root.FirstNested = &nested;
    }
    DictSymbol* Symbol(int32_t cls, int32_t section, DictSymbol** chain)
    {
        DictSymbol* s = &symbols[used++];
        Sym_SetClass(s, cls);
        s->Word39 = (uint32_t)section;
        s->StorageFlags = chain == &nested.StaticSymbolList || chain == &root.StaticSymbolList ? SK_BSS : SK_DATA;
        /* appended, so a chain keeps the order the case gives */
        while (*chain)
            chain = &(*chain)->Next;
        *chain = s;
        return s;
    }
    Csym* Literal(Csym** chain, int32_t section)
    {
        Csym* c = &literals[used_literals++];
        c->Word14 = (uint32_t)section;
        c->Next = *chain;
        *chain = c;
        return c;
    }
    Aligns Of(int32_t number) const
    {
        for (const CominfSection& e : entries)
            if (e.number == number)
                return Aligns{e.align[0], e.align[1], e.align[2], e.align[3]};
        return Aligns{};
    }
};

struct SecinfoTest : ::testing::Test {
    COMINF* saved_cominf = nullptr;
    UnitDict* saved_dict = nullptr;
    FunctionRecord* saved_root = nullptr;
    int32_t saved_debug = 0, saved_ipo = 0;

    void SetUp() override
    {
        saved_cominf = KX_Cominf;
        saved_dict = Dict_CurrentUnit;
        saved_root = unit_root;
        saved_debug = CmdLine_DebugInfo;
        saved_ipo = opt_back_ipo_compile_level;
        RF_reset_literal_section_use();
    }
    void TearDown() override
    {
        KX_Cominf = saved_cominf;
        Dict_CurrentUnit = saved_dict;
        unit_root = saved_root;
        CmdLine_DebugInfo = saved_debug;
        opt_back_ipo_compile_level = saved_ipo;
        RF_reset_literal_section_use();
    }
    void Run(Unit& u, bool debug, int32_t ipo)
    {
        KX_Cominf = &u.cominf;
        Dict_CurrentUnit = &u.dict;
        unit_root = &u.root;
        CmdLine_DebugInfo = debug ? 1 : 0;
        opt_back_ipo_compile_level = ipo;
        KX_secinf_phase();
    }
};

struct Case {
    const char* name;
    bool debug;
    int32_t ipo;                      /* 1: the collection run, every presence bit 0 */
    std::function<void(Unit&)> build; /* the unit's objects */
    Aligns two, three, five;          /* entries 2, 3 and 5 afterwards */
};

TEST_F(SecinfoTest, AlignmentBytesClearedByWhatTheUnitPlaces)
{
    const Case cases[] = {
        {"no named sections", false, 0, [](Unit& u) { u.cominf.section_name_list = nullptr; }, kAll, kAll, kAll},
        {"nothing in the unit", true, 0, [](Unit&) {}, kAll, kAll, kAll},
        {"static initialized data in 3", false, 0,
         [](Unit& u) { u.Symbol(CLASS_STATIC, 3, &u.root.StaticInitSymbolList); }, kAll, {4, 4, 0, 4}, kAll},
        {"static data without presence bits", false, 1,
         [](Unit& u) { u.Symbol(CLASS_STATIC, 3, &u.root.StaticInitSymbolList); }, kAll, kAll, kAll},
        {"static data at a fixed address", false, 0,
         [](Unit& u) { u.Symbol(CLASS_STATIC, 3, &u.root.StaticInitSymbolList)->ExtraFlags |= SYMX_FIXED_ADDRESS; },
         kAll, kAll, kAll},
        {"static data of a nested function", false, 0,
         [](Unit& u) { u.Symbol(CLASS_STATIC, 5, &u.nested.StaticInitSymbolList); }, kAll, kAll, {4, 4, 0, 4}},
        {"string literal in 5, no reference met", false, 0,
         [](Unit& u) { u.Literal(&u.dict.string_csym_chain, 5); }, kAll, kAll, {4, 0, 4, 4}},
        {"aggregate literal in 2", false, 0, [](Unit& u) { u.Literal(&u.dict.aggregate_csym_chain, 2); },
         {4, 0, 4, 4}, kAll, kAll},
        {"string literal without presence bits", false, 1,
         [](Unit& u) { u.Literal(&u.dict.string_csym_chain, 5); }, kAll, kAll, kAll},
        {"integer literal, its section not referred to", false, 0,
         [](Unit& u) { u.Literal(&u.dict.int_csym_chain, 5); }, kAll, kAll, kAll},
        {"integer literal, its section referred to", false, 0,
         [](Unit& u) {
             u.Literal(&u.dict.int_csym_chain, 5);
             RF_LiteralSectionUsed[RF_LIT_SECTION_INT] = 1;
         },
         kAll, kAll, {4, 0, 4, 4}},
        {"floating-point literal, its section referred to", false, 0,
         [](Unit& u) {
             u.Literal(&u.dict.float_csym_chain, 3);
             u.Literal(&u.dict.float_csym_chain, 2);
             RF_LiteralSectionUsed[RF_LIT_SECTION_FLOAT] = 1;
         },
         {4, 0, 4, 4}, {4, 0, 4, 4}, kAll},
        {"section number without entry", true, 0,
         [](Unit& u) {
             u.Literal(&u.dict.string_csym_chain, 9);
             u.Symbol(CLASS_STATIC, 4, &u.root.StaticInitSymbolList);
             u.Symbol(CLASS_EXTERN_DEF, 7, &u.root.StaticSymbolList);
         },
         kAll, kAll, kAll},
        {"section number -1", true, 0,
         [](Unit& u) {
             u.Literal(&u.dict.string_csym_chain, -1);
             u.Symbol(CLASS_STATIC, -1, &u.root.StaticInitSymbolList);
             u.Symbol(CLASS_EXTERN_DEF, -1, &u.root.StaticInitSymbolList);
         },
         kAll, kAll, kAll},
        {"non-static initialized data in 2", false, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticInitSymbolList); }, {4, 4, 0, 4}, kAll, kAll},
        {"non-static initialized data in 2 with -g", true, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticInitSymbolList); }, {4, 4, 0, 4}, kAll, kAll},
        {"non-static constant data in 2", false, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticInitSymbolList)->TypeInfo |= TI_IS_CONST_QUALIFIED; },
         {4, 0, 4, 4}, kAll, kAll},
        {"non-static data without a location", true, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticInitSymbolList)->Location = -1; }, kAll, kAll,
         kAll},
        {"non-static GBR-based data", true, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticInitSymbolList)->ExtraFlags |= EF_GBR_BASE; },
         kAll, kAll, kAll},
        {"non-static uninitialized data without -g", false, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticSymbolList); }, kAll, kAll, kAll},
        {"non-static uninitialized data with -g", true, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticSymbolList); }, {4, 4, 4, 0}, kAll, kAll},
        {"non-static task-local data with -g", true, 0,
         [](Unit& u) { u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticSymbolList)->SymbolFlags |= SF_IS_TASK_LOCAL; },
         kAll, kAll, kAll},
        {"leading static uninitialized data", false, 0,
         [](Unit& u) {
             u.Symbol(CLASS_STATIC, 3, &u.root.StaticSymbolList);
             u.Symbol(CLASS_EXTERN_DEF, 2, &u.root.StaticSymbolList);
             u.Symbol(CLASS_STATIC, 5, &u.root.StaticSymbolList); /* after the first non-static one */
         },
         kAll, {4, 4, 4, 0}, kAll},
        {"static task-local uninitialized data", false, 0,
         [](Unit& u) {
             u.Symbol(CLASS_STATIC, 3, &u.root.StaticSymbolList)->StorageFlags = SK_TLOCAL_BSS;
             u.Symbol(CLASS_STATIC, 5, &u.root.StaticSymbolList);
         },
         kAll, kAll, {4, 4, 4, 0}},
        {"static uninitialized data without presence bits", true, 1,
         [](Unit& u) { u.Symbol(CLASS_STATIC, 3, &u.root.StaticSymbolList); }, kAll, kAll, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RF_reset_literal_section_use();
        Unit u;
        c.build(u);
        Run(u, c.debug, c.ipo);
        EXPECT_EQ(u.Of(2), c.two);
        EXPECT_EQ(u.Of(3), c.three);
        EXPECT_EQ(u.Of(5), c.five);
        /* the program kind is never the phase's */
        for (const CominfSection& e : u.entries)
            EXPECT_EQ(e.align[0], 4);
    }
}

TEST_F(SecinfoTest, StringAndAggregateLiteralsMarkTheirSectionsUsed)
{
    Unit u;
    u.Literal(&u.dict.string_csym_chain, 5);
    Run(u, false, 0);
    EXPECT_EQ(RF_LiteralSectionUsed[RF_LIT_SECTION_STRING], 1);
    EXPECT_EQ(RF_LiteralSectionUsed[RF_LIT_SECTION_AGGREGATE], 0);
    EXPECT_EQ(RF_LiteralSectionUsed[RF_LIT_SECTION_INT], 0);
}

TEST_F(SecinfoTest, LoadsOfALiteralSectionSymbolMarkItsSection)
{
    struct Row {
        const char* name;
        int32_t addr_kind;
        int32_t marked; /* RF_LIT_SECTION_ index, or -1 */
    };
    const Row rows[] = {
        {"_Sec_Int_Literal", ADDR_SYMBOL, RF_LIT_SECTION_INT},
        {"_Sec_Float_Literal", ADDR_SYMBOL, RF_LIT_SECTION_FLOAT},
        {"_Sec_String_Literal", ADDR_SYMBOL, RF_LIT_SECTION_STRING},
        {"_Sec_Aggregate_Literal", ADDR_SYMBOL, RF_LIT_SECTION_AGGREGATE},
        {"_Sec_Int_Literal_RW", ADDR_SYMBOL, -1},
        {"_Sec_Int_Litera", ADDR_SYMBOL, -1},
        {"_Sec_Int_Literal", ADDR_LABEL, -1},
    };
    PseudoCode* saved = PS_mgr_get_current();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RF_reset_literal_section_use();
        const size_t n = std::strlen(r.name);
        std::vector<char> ident(sizeof(DictIdent) + n);
        DictSymbol s{};
        s.Ident = reinterpret_cast<DictIdent*>(ident.data());
        s.Ident->length = (int32_t)n;
        std::memcpy(s.Ident->text, r.name, n + 1);
        PseudoCode p{};
        p.Addr.AddrKind = r.addr_kind;
        p.Addr.AddrLabel = reinterpret_cast<uintptr_t>(&s);
        PS_mgr_set_current_to(&p);
        RF_note_literal_section_use();
        RF_note_literal_section_use(); /* a second reference keeps the mark */
        for (int32_t k = 0; k < RF_LIT_SECTIONS; ++k)
            EXPECT_EQ(RF_LiteralSectionUsed[k], k == r.marked ? 1 : 0) << k;
    }
    PS_mgr_set_current_to(saved);
}

TEST_F(SecinfoTest, DefaultSectionNameOf8192CharactersIsAccepted)
{
    Unit u;
    std::string name(8192, 'C');
    u.cominf.c_section_name = name.data();
    u.Literal(&u.dict.string_csym_chain, 5);
    Run(u, false, 0);
    EXPECT_EQ(u.Of(5), (Aligns{4, 0, 4, 4}));
}

TEST_F(SecinfoTest, LongDefaultSectionNameOrBadKindIsAnInternalError)
{
    Unit u;
    std::string name(8193, 'D');
    u.cominf.d_section_name = name.data();
    u.Symbol(CLASS_STATIC, 3, &u.root.StaticInitSymbolList);
    EXPECT_EXIT(Run(u, false, 0), ::testing::ExitedWithCode(11), "");
    for (int32_t kind : {-1, 4})
        EXPECT_EXIT(KX_secinf_mark_used(kind, 1), ::testing::ExitedWithCode(11), "") << kind;
}

}  // namespace
