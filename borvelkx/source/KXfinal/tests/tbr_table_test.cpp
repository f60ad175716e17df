// TBR function tables: group membership, names and labels, the table
// section test of the driver, and the JSR/N @@(disp8,TBR) call word against
// asmkx's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BackMain/back_cominf.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "KXfinal/insn_format.h"
#include "KXfinal/orv_objout.h"
#include "KXfinal/orv_section.h"
#include "KXfinal/tbr_table.h"
#include "asmkx.h"
#include "cmn/cominf.h"

namespace {

// A dictionary symbol with its identifier in one object. The text of DictIdent runs on past the
// struct, so the storage adds 16 bytes for it, and names must stay short. Ident points into the
// object itself, so a copy would still refer to the storage of the original; the tests pass it by
// pointer.
struct Named {
    DictSymbol symbol{};
    alignas(DictIdent) char storage[sizeof(DictIdent) + 16]{};
    explicit Named(const char* name, int32_t cls)
    {
        DictIdent* id = reinterpret_cast<DictIdent*>(storage);
        id->length = (int32_t)std::strlen(name);
        std::memcpy(id->text, name, (size_t)id->length);
        symbol.Ident = id;
        Sym_SetKind(&symbol, KIND_FUNCTION);
        Sym_SetClass(&symbol, cls);
    }
};

// Uses a plain zeroed common record with the table option on and a single group, ABC, as the
// default. The record, the entry and its text are members, so there is nothing to free.
struct TbrFixture : ::testing::Test {
    COMINF cominf{};
    COMINF* saved = nullptr;
    CominfTbr entry{};
    char group[4] = "ABC";
    void SetUp() override
    {
        saved = KX_Cominf;
        KX_Cominf = &cominf;
        cominf.object_code = OUTPUT_MACHINE;
        cominf.tbr = 1;
        entry.length = 3;
        entry.text = group;
        cominf.tbr_list = &entry;
        Tbr_ResetUnit();
    }
    void TearDown() override
    {
        // The groups are cleared while KX_Cominf still points to this record, because the list
        // entries go away with the fixture.
        Tbr_ResetUnit();
        KX_Cominf = saved;
    }
};

} // namespace

TEST_F(TbrFixture, FunctionsJoinTheDefaultGroupOnce)
{
    Named f("f", CLASS_EXTERN_DEF), g("g", CLASS_STATIC), h("h", CLASS_EXTERN_DECL);
    // Having the group in the list is not enough: its section counts as a table once a function
    // has been noted for it.
    EXPECT_FALSE(Tbr_IsTableSection("$TBRABC"));
    Tbr_NoteExport(&f.symbol);
    Tbr_NoteExport(&f.symbol);
    Tbr_NoteImport(&h.symbol);
    EXPECT_TRUE(Tbr_IsTableSection("$TBRABC"));
    EXPECT_FALSE(Tbr_IsTableSection("$TBR"));
    EXPECT_FALSE(Tbr_IsTableSection("PABC"));
    std::string name, label;
    Tbr_SectionName(&name, &f.symbol);
    EXPECT_EQ(name, "$TBRABC");
    Tbr_EntryLabel(&label, &f.symbol);
    EXPECT_EQ(label, "$_f");
    Tbr_EntryLabel(&label, &g.symbol);
    // A static function gets a label of another form than an external one, $__$g against $_f.
    EXPECT_EQ(label, "$__$g");
    EXPECT_TRUE(Tbr_IsMember(&g.symbol));
    cominf.tbr = 0;
    EXPECT_FALSE(Tbr_IsMember(&g.symbol));
}

TEST_F(TbrFixture, TheTableCallMatchesTheAssembler)
{
    Named f("f", CLASS_EXTERN_DECL);
    Final = FinalUnitState{};
    Final.record.Code = 446;
    Final.record.Reg2 = PS_NO_REG;
    Final.record.Addr.AddrKind = ADDR_SYMBOL;
    // The operand carries the address of the symbol as an integer, so f has to outlive the call.
    Final.record.Addr.AddrLabel = reinterpret_cast<uintptr_t>(&f.symbol);
    ObjEmit.format_index = orv_find_format(446);
    ObjEmit.pass = 2; // no relocations outside the object pass
    const uint32_t word = obj_operand_word();
    asmkx::BufferResult r =
        asmkx::As_runBuffer(" .SECTION P,CODE,ALIGN=4\n JSR/N @@(0,TBR)\n .END\n", {"-cpu=kxm"});
    ASSERT_EQ(r.errors, 0u) << r.output;
    ASSERT_EQ(r.code.size(), 2u);
    // The assembler returns the instruction as two bytes, high byte first, which are joined here
    // to compare with the word.
    EXPECT_EQ(word, (uint32_t)(r.code[0] << 8 | r.code[1]));
    EXPECT_TRUE(Tbr_IsTableSection("$TBRABC")) << "a calling unit opens the group";
    // without the tbr option no table call may reach the output
    cominf.tbr = 0;
    EXPECT_EXIT(obj_operand_word(), ::testing::ExitedWithCode(11), "");
}

namespace {

/* A function #pragma tbr names: its table section or its fixed offset. */
void tbr_attribute(Named* f, uint32_t section, int32_t fixed_offset = -1)
{
    f->symbol.ExtraFlags |= EF_TBR_FUNCTION;
    f->symbol.TbrSectionNo = section;
    // The default of -1 leaves the function without a fixed slot; 0 is a valid fixed offset.
    if (fixed_offset >= 0) {
        f->symbol.ExtraFlags |= EF_TBR_FIXED_OFFSET;
        f->symbol.TbrOffset = (uint32_t)fixed_offset;
    }
}

} // namespace

TEST_F(TbrFixture, TheAttributeChoosesTheGroupBySectionNumber)
{
    // the option's own entry first, then the sections #pragma tbr added
    CominfTbr named{}, unnamed{};
    char grp[4] = "grp", empty[1] = "";
    // kind holds the section number that TbrSectionNo is matched against: 4 for ABC, 7 for grp and
    // 9 for the entry with no name, whose table is plain $TBR.
    entry.kind = 4;
    named.kind = 7, named.length = 3, named.text = grp;
    unnamed.kind = 9, unnamed.length = 0, unnamed.text = empty;
    entry.next = &named;
    named.next = &unnamed;
    cominf.tbr = 0;
    Named f("f", CLASS_EXTERN_DEF), g("g", CLASS_EXTERN_DECL), h("h", CLASS_EXTERN_DEF), k("k", CLASS_EXTERN_DEF),
        plain("plain", CLASS_EXTERN_DEF);
    tbr_attribute(&f, 7);
    tbr_attribute(&g, 7);
    tbr_attribute(&h, 9);
    // Number 4 selects the option's own entry even though the option is off.
    tbr_attribute(&k, 4);
    EXPECT_FALSE(Tbr_IsMember(&plain.symbol)) << "without the option only the pragma's functions";
    EXPECT_TRUE(Tbr_IsMember(&g.symbol));
    std::string name;
    const struct {
        const Named* f;
        const char* section;
    } cases[] = {{&f, "$TBRgrp"}, {&g, "$TBRgrp"}, {&h, "$TBR"}, {&k, "$TBRABC"}};
    for (const auto& c : cases) {
        Tbr_SectionName(&name, &c.f->symbol);
        EXPECT_EQ(name, c.section) << c.f->symbol.Ident->text[0];
    }
    // a unit that only calls into grp still opens it; h's table stays shut
    // until one of its functions is noted
    Tbr_AddMember(&g.symbol);
    EXPECT_TRUE(Tbr_IsTableSection("$TBRgrp"));
    EXPECT_FALSE(Tbr_IsTableSection("$TBR"));
    Tbr_NoteExport(&h.symbol);
    EXPECT_TRUE(Tbr_IsTableSection("$TBR"));
    // k belongs to this group but was just asked for its section name, and asking does not open a
    // table.
    EXPECT_FALSE(Tbr_IsTableSection("$TBRABC"));
    // the option puts the others in the first entry's table
    cominf.tbr = 1;
    Tbr_SectionName(&name, &plain.symbol);
    EXPECT_EQ(name, "$TBRABC");
    // a section number the common record does not list
    Named lost("lost", CLASS_EXTERN_DEF);
    tbr_attribute(&lost, 12);
    EXPECT_EXIT(Tbr_SectionName(&name, &lost.symbol), ::testing::ExitedWithCode(11), "");
}

TEST_F(TbrFixture, AFixedOffsetTakesNoEntryAndIsTheDisplacement)
{
    cominf.tbr = 0;
    Named f("f", CLASS_EXTERN_DEF), g("g", CLASS_EXTERN_DECL);
    tbr_attribute(&f, 0, 1020);
    tbr_attribute(&g, 0, 8);
    EXPECT_TRUE(Tbr_HasFixedSlot(&f.symbol));
    Tbr_NoteExport(&f.symbol);
    Tbr_NoteImport(&g.symbol);
    EXPECT_FALSE(Tbr_IsTableSection("$TBRABC")) << "no group, no entry";
    // The offset is in bytes. The displacement has 8 bits and counts units of four, so 1020 = 255
    // * 4 is the largest that fits.
    EXPECT_EQ(Tbr_EntryOffset(&f.symbol), 1020);
    const struct {
        Named* f;
        const char* text;
    } calls[] = {{&f, " JSR/N @@(1020,TBR)\n"}, {&g, " JSR/N @@(8,TBR)\n"}};
    for (const auto& c : calls) {
        Final = FinalUnitState{};
        Final.record.Code = 446;
        Final.record.Reg2 = PS_NO_REG;
        Final.record.Addr.AddrKind = ADDR_SYMBOL;
        Final.record.Addr.AddrLabel = reinterpret_cast<uintptr_t>(&c.f->symbol);
        ObjEmit.format_index = orv_find_format(446);
        ObjEmit.pass = 1; // a fixed offset needs no relocation in any pass
        const uint32_t word = obj_operand_word();
        asmkx::BufferResult r = asmkx::As_runBuffer(std::string(" .SECTION P,CODE,ALIGN=4\n") + c.text + " .END\n",
                                                    {"-cpu=kxm"});
        ASSERT_EQ(r.errors, 0u) << r.output;
        ASSERT_EQ(r.code.size(), 2u);
        EXPECT_EQ(word, (uint32_t)(r.code[0] << 8 | r.code[1])) << c.text;
    }
    // Encoding the calls has not opened the group either.
    EXPECT_FALSE(Tbr_IsTableSection("$TBRABC"));
    // offsets the displacement cannot hold, or that fall between entries
    for (const int32_t bad : {1024, 6}) {
        Named b("b", CLASS_EXTERN_DEF);
        tbr_attribute(&b, 0, bad);
        EXPECT_EXIT(Tbr_EntryOffset(&b.symbol), ::testing::ExitedWithCode(11), "") << bad;
    }
}
