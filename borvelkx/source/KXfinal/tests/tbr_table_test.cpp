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
        Tbr_ResetUnit();
        KX_Cominf = saved;
    }
};

} // namespace

TEST_F(TbrFixture, FunctionsJoinTheDefaultGroupOnce)
{
    Named f("f", CLASS_EXTERN_DEF), g("g", CLASS_STATIC), h("h", CLASS_EXTERN_DECL);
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
    Final.record.Addr.AddrLabel = reinterpret_cast<uintptr_t>(&f.symbol);
    ObjEmit.format_index = orv_find_format(446);
    ObjEmit.pass = 2; // no relocations outside the object pass
    const uint32_t word = obj_operand_word();
    asmkx::BufferResult r =
        asmkx::As_runBuffer(" .SECTION P,CODE,ALIGN=4\n JSR/N @@(0,TBR)\n .END\n", {"-cpu=kxm"});
    ASSERT_EQ(r.errors, 0u) << r.output;
    ASSERT_EQ(r.code.size(), 2u);
    EXPECT_EQ(word, (uint32_t)(r.code[0] << 8 | r.code[1]));
    EXPECT_TRUE(Tbr_IsTableSection("$TBRABC")) << "a calling unit opens the group";
    // without the tbr option no table call may reach the output
    cominf.tbr = 0;
    EXPECT_EXIT(obj_operand_word(), ::testing::ExitedWithCode(11), "");
}
