/* Address forms by the address map of a previous link: a symbol address
 * (plus the record's displacement) that the map puts within 16 signed bits,
 * less the 680 bytes the next link may move it, takes a 2-byte literal in
 * object output; one within 20 bits, with the same margin on either side, a
 * 20-bit form. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../../BBlock/tests/ir_fixture.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/tests/bls_builder.h"
#include "MD/md_insn.h"
#include "KXPseudoGen/ps_mgr.h"
#include "KXfinal/obj_records.h"
#include "MD/insn_format_imm.h"
#include "KXrefine/refine.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

struct MapFormTest : IrFixture {
    COMINF cominf{};
    CominfFileNo file{};
    std::string path;
    PseudoCode record{};

    void SetUp() override
    {
        IrFixture::SetUp();
        CmdLine_ResetAllOptions();
        file.number = 1;
        file.name = const_cast<char*>("/nonexistent/src/u.c");
        cominf.file_name_no_list = &file;
        cominf.map_only = 1;
        cominf.cpu_type = 1;
        cominf.advance_mode = 2;
        cominf.object_code = 1;
        KX_Cominf = &cominf;
        unit_root = nullptr;
        path = ::testing::TempDir() + "rf_address_test.bls";
        BlsBuilder m;
        m.sections = {{"$D", 0x1000}, {"$HI", 0xFFFF8000u}, {"P", 0x2000}};
        m.globals = {{"_near", 32000, 1},   {"_edge", 32087, 1},  {"_past", 32088, 1},
                     {"_wide", 0x7F000, 1}, {"_top", 0x7FF00, 1}, {"_high", 0xFFFF8010u, 2},
                     {"_caller", 0x3000, 3},
                     {"_fwd_in", 0x3000 + 3414, 3}, {"_fwd_out", 0x3000 + 3416, 3},
                     {"_back_in", 0x3000 - 3402, 3}, {"_back_out", 0x3000 - 3404, 3},
                     {"_elsewhere", 0x3010, 1}};
        m.source = file.name;
        const std::vector<uint8_t> bytes = m.build();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        Map_ReadFile(path.c_str());
    }
    void TearDown() override
    {
        Map_Close(nullptr);
        PS_mgr_reset();
        KX_Cominf = nullptr;
        std::remove(path.c_str());
        CmdLine_ResetAllOptions();
        IrFixture::TearDown();
    }
    DictSymbol* symbol(const char* name)
    {
        DictSymbol t{};
        t.Ident = Dict_NewIdent(name);
        Sym_SetClass(&t, CLASS_EXTERN_DECL);
        Sym_SetKind(&t, KIND_OBJECT);
        return Dict_NewSymbol(&t);
    }
    /* Makes a load of the symbol plus disp the current record. */
    const DictSymbol* load(const char* name, int32_t disp)
    {
        DictSymbol* s = symbol(name);
        record = PseudoCode{};
        record.Code = KXLOADPC;
        record.Addr.AddrKind = ADDR_SYMBOL;
        record.Addr.AddrLabel = reinterpret_cast<uintptr_t>(s);
        record.Addr.AddrDisp = disp;
        PS_mgr_set_current_to(&record);
        return s;
    }
};

TEST_F(MapFormTest, LiteralAndImmediateFormsByTheMapAddress)
{
    ASSERT_EQ(Map_IsLoaded(), 1);
    const struct {
        const char* name;
        int32_t disp;
        int32_t fits16;
        uint16_t form; /* of a load into R3 */
    } cases[] = {
        {"near", 0, 1, KXMOVI20},
        {"edge", 0, 1, KXMOVI20},     /* 32768 - 680 - 1 */
        {"past", 0, 0, KXMOVI20},
        {"near", 88, 0, KXMOVI20},    /* the displacement counts */
        {"near", -32768 - 32000, 0, KXMOVI20},
        {"high", 0, 1, KXMOVI20},     /* the top of the address space sign-extends */
        {"wide", 0, 0, KXMOVI20},
        {"top", 0, 0, KXADDI8S},      /* 680 beyond it would leave 20 bits */
        {"unmapped", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const DictSymbol* s = load(c.name, c.disp);
        EXPECT_EQ(RF_map_literal_fits_16(), c.fits16) << c.name << "+" << c.disp;
        EXPECT_EQ(orv_symbol_fits_16(s), c.fits16) << c.name << "+" << c.disp;
        EXPECT_EQ(Sym_IsAbs16Reachable(s), c.fits16) << c.name << "+" << c.disp;
        EXPECT_EQ(orv_pseudo_code_of_operand(s, c.disp, PSR_R3), c.form) << c.name << "+" << c.disp;
    }
}

/* A call 10 bytes into a caller that the map puts at 0x3000: forwards the
 * distance is that of the two starts, backwards that of the call itself
 * (4 bytes behind its place); both keep 680 bytes inside BSR reach. */
struct MapCallTest : MapFormTest {
    DictSymbol* caller = nullptr;
    void SetUp() override
    {
        MapFormTest::SetUp();
        RF_init_tables();
        RF_Pass.stage = 2;
        RF_Pass.section = 1;
        caller = symbol("caller");
        Sym_SetKind(caller, KIND_FUNCTION);
        uint32_t section = 0;
        caller->MapAddress = Map_GetSymbolAddress(caller, &section);
        caller->MapSectionNo = section;
        RF_Pass.fsym = caller;
        RF_Pass.proc = RF_add_proc(caller, 0x100, 1);
        RF_Tables.loc[1] = 0x10A;
    }
    void TearDown() override
    {
        RF_Pass.fsym = nullptr;
        RF_Pass.proc = nullptr;
        MapFormTest::TearDown();
    }
    const DictSymbol* call(const char* name)
    {
        DictSymbol* s = symbol(name);
        Sym_SetKind(s, KIND_FUNCTION);
        record = PseudoCode{};
        record.Code = KXJUMPSR;
        record.Reg2 = PS_NO_REG;
        record.Addr.AddrKind = ADDR_SYMBOL;
        record.Addr.AddrLabel = reinterpret_cast<uintptr_t>(s);
        PS_mgr_set_current_to(&record);
        return s;
    }
};

TEST_F(MapCallTest, OutsideCalleesWithinReachByTheMapEnterThePROCTable)
{
    ASSERT_EQ(caller->MapSectionNo, 3u);
    const struct {
        const char* name;
        int32_t in_reach;
        int64_t distance;
    } cases[] = {
        {"fwd_in", 1, 3414},  {"fwd_out", 0, 3416}, {"back_in", 1, -3416},
        {"back_out", 0, -3418}, {"elsewhere", 0, 0}, /* another map section */
        {"unmapped", 0, 0},
    };
    for (const auto& c : cases) {
        const DictSymbol* s = call(c.name);
        EXPECT_EQ(RF_map_call_in_reach(), c.in_reach) << c.name;
        if (c.distance) {
            EXPECT_EQ(RF_map_call_distance(s, 0), c.distance) << c.name;
        }
        const RfProc* entry = RF_find_proc(s);
        ASSERT_EQ(entry != nullptr, c.in_reach == 1) << c.name;
        if (entry) {
            EXPECT_EQ(entry->external, 1u) << c.name;
            EXPECT_EQ(entry->section, 3u) << c.name;
            EXPECT_EQ(entry->pLocation, (uint32_t)(0x100 - 0x3000 + s->MapAddress)) << c.name;
        }
    }
}

TEST_F(MapCallTest, NoMapCallWhereTheSettingsRuleItOut)
{
    call("fwd_in");
    opt_refine_nmapbrt_opt = 1;
    EXPECT_EQ(RF_map_call_in_reach(), 0);
    opt_refine_nmapbrt_opt = 0;
    /* without the distance of the two starts forwards, the call's own place
     * counts: 3414 - 10 - 4 is within reach, the entry 3416 ahead too */
    opt_refine_map_branch_opt_width_of_branch_only_of_absolute_address_displacement = 0;
    call("fwd_out");
    EXPECT_EQ(RF_map_call_in_reach(), 1);
    EXPECT_EQ(RF_map_call_distance(reinterpret_cast<const DictSymbol*>(record.Addr.AddrLabel), 1), 3416 - 14);
}

TEST_F(MapFormTest, NoShorterLiteralWhereTheSettingsRuleItOut)
{
    load("near", 0);
    ASSERT_EQ(RF_map_literal_fits_16(), 1);
    cominf.object_code = 2; /* assembly source: only with maplit2byte_only_object off */
    EXPECT_EQ(RF_map_literal_fits_16(), 0);
    opt_refine_maplit2byte_only_object = 0;
    EXPECT_EQ(RF_map_literal_fits_16(), 1);
    opt_refine_nmaplit2byte = 1;
    EXPECT_EQ(RF_map_literal_fits_16(), 0);
}

}  // namespace
