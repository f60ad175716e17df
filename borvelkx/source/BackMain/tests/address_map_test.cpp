#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../BBlock/tests/ir_fixture.h"
#include "BackMain/KXC_map.h"
#include "BackMain/tests/bls_builder.h"
#include "BackMain/back_cominf.h"
#include "cmn/cominf.h"

namespace {

struct MapTest : IrFixture {
    COMINF cominf{};
    CominfFileNo file{};
    std::string path;
    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetAllOptions(); /* the map options at their defaults */
        Map_SetGbrThreshold(opt_back_address_map_base_min_ref);
        file.number = 1;
        file.name = const_cast<char*>("/nonexistent/src/u.c");
        cominf.file_name_no_list = &file;
        cominf.map_only = 1;
        cominf.gbr = 0;
        KX_Cominf = &cominf;
        unit_root = nullptr;
        path = ::testing::TempDir() + "map_test.bls";
    }
    void TearDown() override
    {
        Map_Close(nullptr);
        KX_Cominf = nullptr;
        unit_root = nullptr;
        std::remove(path.c_str());
        IrFixture::TearDown();
    }
    void write(BlsBuilder& m)
    {
        m.source = file.name;
        const std::vector<uint8_t> bytes = m.build();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    DictSymbol* symbol(const char* name, int32_t cls)
    {
        DictSymbol t{};
        t.Ident = Dict_NewIdent(name);
        Sym_SetClass(&t, cls);
        Sym_SetKind(&t, KIND_OBJECT);
        return Dict_NewSymbol(&t);
    }
};

TEST_F(MapTest, LooksUpGlobalsStaticsAndFunctionLocals)
{
    BlsBuilder m;
    m.sections = {{"$G0", 0x1000}, {"$D", 0x8000}};
    m.globals = {{"_gvar", 0x1010, 1}, {"_dup", 0x1020, 1}, {"_dup", 0x1030, 1}};
    m.statics = {{"__$fs$12", 0x1040, 1}, {"__$fsx", 0x1044, 1}, {"__$fsq9", 0x1048, 1}};
    m.functions = {{"_func", {{"__$loc$1", 0x8004, 2}}}};
    write(m);
    DictSymbol* fsym = symbol("func", CLASS_EXTERN_DEF);
    Sym_SetKind(fsym, KIND_FUNCTION);
    FunctionRecord root{}, fn{};
    fn.Symbol = fsym;
    fn.FuncNo = 1;
    root.NextDecl = &fn;
    unit_root = &root;
    Map_ReadFile(path.c_str());
    ASSERT_EQ(Map_IsLoaded(), 1);
    EXPECT_EQ(Map_GlobalCount(), 3);
    EXPECT_EQ(Map_FunctionCount(), 1);
    uint32_t sec = 0;
    EXPECT_EQ(Map_GetSymbolAddress(symbol("gvar", CLASS_EXTERN_DECL), &sec), 0x1010u);
    EXPECT_EQ(sec, 1u);
    EXPECT_EQ(Map_GetSymbolAddress(symbol("dup", CLASS_EXTERN_DEF), &sec), 0u); /* duplicate names stay unmapped */
    EXPECT_EQ(sec, 0u);
    EXPECT_EQ(Map_GetSymbolAddress(symbol("fs", CLASS_STATIC), &sec), 0x1040u);
    EXPECT_EQ(Map_GetSymbolAddress(symbol("fsx", CLASS_STATIC), &sec), 0x1044u);
    EXPECT_EQ(Map_GetSymbolAddress(symbol("fsq", CLASS_STATIC), &sec), 0u);
    DictSymbol* loc = symbol("loc", CLASS_STATIC);
    loc->FuncNo = 1;
    EXPECT_EQ(Map_GetSymbolAddress(loc, &sec), 0x8004u);
    EXPECT_EQ(sec, 2u);
    EXPECT_EQ(Map_GetSymbolAddress(symbol("gvar", CLASS_AUTO), &sec), 0u);
    int32_t off = 0;
    DictSymbol* g = symbol("gvar", CLASS_EXTERN_DEF);
    g->MapSectionNo = 1;
    g->MapAddress = 0x1010;
    EXPECT_EQ(Map_GetSectionOffset(g, &off), 1);
    EXPECT_EQ(off, 0x10);
}

TEST_F(MapTest, WithoutAnEntryForTheSourceOnlyGlobalsWithBls)
{
    BlsBuilder m;
    m.sections = {{"$G0", 0x1000}};
    m.globals = {{"_gvar", 0x1010, 1}};
    write(m);
    file.name = const_cast<char*>("/nonexistent/src/other.c");
    DictSymbol* g = symbol("gvar", CLASS_EXTERN_DEF);
    FunctionRecord root{};
    root.ExternSymbolList = g;
    unit_root = &root;
    Map_ReadFile(path.c_str());
    EXPECT_EQ(Map_IsLoaded(), 0);
    EXPECT_EQ(g->MapSectionNo, 0u);
    Map_Close(nullptr);
    opt_back_address_map_bls = 1;
    Map_ReadFile(path.c_str());
    opt_back_address_map_bls = 0;
    EXPECT_EQ(g->MapSectionNo, 1u);
    EXPECT_EQ(g->MapAddress, 0x1010u);
}

TEST_F(MapTest, TenByteReferencesGetOneBaseAndNoGbr)
{
    BlsBuilder m;
    m.sections = {{"$G0", 0x2000}};
    m.globals = {{"_arr", 0x2000, 1}};
    write(m);
    DictSymbol* arr = symbol("arr", CLASS_EXTERN_DEF);
    FunctionRecord root{};
    root.ExternSymbolList = arr;
    unit_root = &root;
    Map_ReadFile(path.c_str());
    ASSERT_EQ(arr->MapAddress, 0x2000u);
    func.MapBaseLimit = 64;
    for (int i = 0; i < 10; ++i)
        Map_AddSymbolRef(arr, i, ATTR_SIGNED_INT_1);
    Map_SelectBaseAddress();
    EXPECT_EQ(Map_Gbr()->type, 0);
    EXPECT_EQ(func.GbrAddress, 0u);
    EXPECT_EQ(func.MapBaseLimit, 1);
    ASSERT_NE(Map_Base(0), nullptr);
    EXPECT_EQ(Map_Base(0)->address, 0x2000u);
    EXPECT_EQ(Map_Base(0)->symbol, arr);
    uint32_t base = 0;
    DictSymbol* bs = nullptr;
    int32_t boff = 0, disp = 0;
    EXPECT_EQ(Map_GetBaseAccess(arr, &base, &bs, &boff, &disp, 5, ATTR_SIGNED_INT_1), 0);
    EXPECT_EQ(base, 0x2000u);
    EXPECT_EQ(disp, 5);
    DictSymbol* none = nullptr;
    int32_t goff = 0;
    EXPECT_EQ(Map_GetBaseAddress(&none, &goff), 0);
}

TEST_F(MapTest, ASingleReferenceChoosesNoBase)
{
    BlsBuilder m;
    m.sections = {{"$G0", 0x2000}};
    m.globals = {{"_arr", 0x2000, 1}};
    write(m);
    DictSymbol* arr = symbol("arr", CLASS_EXTERN_DEF);
    FunctionRecord root{};
    root.ExternSymbolList = arr;
    unit_root = &root;
    Map_ReadFile(path.c_str());
    func.MapBaseLimit = 64;
    Map_AddSymbolRef(arr, 0, ATTR_SIGNED_INT_4);
    Map_SelectBaseAddress();
    EXPECT_EQ(func.MapBaseLimit, 0);
}

TEST_F(MapTest, ConstantAddressesWithoutAMap)
{
    Map_ReadFile(nullptr);
    EXPECT_EQ(Map_IsLoaded(), 0);
    EXPECT_EQ(Map_IsEnabled(), 1); /* the smap mode */
    func.MapBaseLimit = 64;
    Map_CountReference(100, 1, nullptr); /* small addresses are ignored */
    Map_SelectBaseAddress();
    EXPECT_EQ(func.MapBaseLimit, 0);
    DictSymbol* s = symbol("k", CLASS_EXTERN_DEF);
    func.MapBaseLimit = 64;
    Map_CountReference(0x1000, 3, s);
    Map_CountReference(0x1004, 3, s);
    Map_SelectBaseAddress();
    ASSERT_EQ(func.MapBaseLimit, 1);
    uint32_t base = 0;
    int32_t disp = 0;
    EXPECT_EQ(Map_GetBaseDisplacement(0x1004, &base, &disp), 0);
    EXPECT_EQ(base, Map_Base(0)->address);
    EXPECT_EQ((uint32_t)disp, 0x1004u - base);
}

} // namespace
