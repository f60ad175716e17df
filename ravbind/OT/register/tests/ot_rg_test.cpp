// The KX steps of the register save and restore pass that work on register
// words: the lists of new save and restore pairs, the renaming, the actions'
// save sets, the restore grouping per exit, the reach checks after the save
// area moved, and the dump of a code-change record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CD/cd_command.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_list.h"
#include "CM/tests/rb_test_util.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/register/rg_main.h"
#include "OT/register/rg_pattern_vn.h"
#include "OT/register/rg_updat.h"
#include "OT/register/in_devtb_regsave.h"
#include "OT/update/oc_updat.h"

namespace {

std::vector<std::vector<uint8_t>> pairs(const RG_SVRCOB* first) {
    std::vector<std::vector<uint8_t>> v;
    for (const RG_SVRCOB* r = first; r && r->obsize; r = r->nx_svrcob)
        v.push_back({r->save[0], r->save[1], r->recover[0], r->recover[1], r->kind});
    return v;
}

INPUTINF in(uint32_t own, uint32_t son, uint32_t call) {
    INPUTINF i{};
    i.own[0] = own;
    i.son[0] = son;
    i.call[0] = call;
    return i;
}

std::vector<std::pair<int, int>> moves(const REGCHG* r) {
    std::vector<std::pair<int, int>> v;
    for (; r; r = r->regc_nexttblp) v.push_back({r->sour_reg, r->dest_reg});
    return v;
}

}  // namespace

TEST(RegisterPassKX, SaveListsInBothByteOrders) {
    RG_SVRCOB first{};
    // R8, R9 and R14, then the procedure register.
    EXPECT_EQ(rg_mk_svrcob_kx(0x4300, &first, 1, 1), 0x4300u);
    EXPECT_EQ(pairs(&first), (std::vector<std::vector<uint8_t>>{{0x2F, 0x86, 0x68, 0xF6, 0},
                                                                 {0x2F, 0x96, 0x69, 0xF6, 0},
                                                                 {0x2F, 0xE6, 0x6E, 0xF6, 0},
                                                                 {0x4F, 0x22, 0x4F, 0x26, RG_SVRCOB_PR}}));
    EXPECT_EQ(rg_svrcob_count(&first), 4);
    EXPECT_TRUE(rg_svrcob_hasPR(&first));
    rg_free_svrcob(&first);
    first = {};
    EXPECT_EQ(rg_mk_svrcob_kx(0x0100, &first, 1, 0), 0x0100u);
    EXPECT_EQ(pairs(&first), (std::vector<std::vector<uint8_t>>{{0x86, 0x2F, 0xF6, 0x68, 0},
                                                                 {0x22, 0x4F, 0x26, 0x4F, RG_SVRCOB_PR}}));
    rg_free_svrcob(&first);
    // R15 is never saved; an empty set leaves the first record empty.
    first = {};
    EXPECT_EQ(rg_mk_svrcob_kx(0x8000, &first, 0, 1), 0u);
    EXPECT_EQ(first.obsize, 0);
    EXPECT_EQ(first.nx_svrcob, nullptr);
}

TEST(RegisterPassKX, SizesAndProcedureRegister) {
    int32_t old = -1;
    EXPECT_EQ(rg_svrc_sz_kx(0x0100, 0x0700, &old), -4);
    EXPECT_EQ(old, 6);
    // Registers outside R8-R14 cost nothing here.
    EXPECT_EQ(rg_svrc_sz_kx(0x80FF, 0, &old), 0);
    RG_SVRCOB first{};
    EXPECT_EQ(rg_check_svrc_PR_kxm(1, 1, &first), -2);  // stops saving PR
    EXPECT_EQ(rg_check_svrc_PR_kxm(1, 0, &first), 0);   // kept as loaded
    rg_mk_svrcob_kx(0, &first, 1, 1);
    EXPECT_EQ(rg_check_svrc_PR_kxm(0, 1, &first), 2);
    rg_free_svrcob(&first);
}

TEST(RegisterPassKX, InputWordsDropScratchR15AndGlobals) {
    const uint32_t own[2] = {0x81FF, 0x04000000}, son[2] = {0x0600, 7};
    const uint8_t globals[] = {0x1C, 0x2A};  // R12; the second is no KX register
    INPUTINF i{};
    uint32_t callmask = 0x1F00;
    rg_setinf_kx(own, son, &i, 1, &callmask, globals, 2);
    EXPECT_EQ(i.own[0], 0x0100u);
    EXPECT_EQ(i.own[1], 0u);
    EXPECT_EQ(i.son[0], 0x1600u);
    EXPECT_EQ(i.call[0], 0x0F00u);
    callmask = 0;
    const uint32_t own2[2] = {0x1100, 0};
    rg_setinf_kx(own2, son, &i, 0, &callmask, globals, 2);
    EXPECT_EQ(i.own[0], 0x0100u);
    EXPECT_EQ(i.son[0], 0x0600u);
    EXPECT_EQ(i.call[0], 0u);
}

TEST(RegisterPassKX, RenamingPairsNeededWithFreeRegisters) {
    // Callers need R8; R9-R11 are taken by the callees; R12 and up are free.
    REGCHG* r = rg_mk_regchg_kx(in(0x0100, 0x0E00, 0x0100), 0);
    EXPECT_EQ(moves(r), (std::vector<std::pair<int, int>>{{0x18, 0x1C}}));
    rg_free_regchg(r);
    r = rg_mk_regchg_kx(in(0x0100, 0x0E00, 0x0100), 1);  // KXM: descending
    EXPECT_EQ(moves(r), (std::vector<std::pair<int, int>>{{0x18, 0x1E}}));
    rg_free_regchg(r);
    // Nothing free, or nothing needed: no renaming.
    EXPECT_EQ(rg_mk_regchg_kx(in(0x7F00, 0, 0x7F00), 0), nullptr);
    EXPECT_EQ(rg_mk_regchg_kx(in(0x0100, 0, 0), 0), nullptr);
    // Callers need R8 and R9, but the callees clobber R9 already: R8 alone moves.
    r = rg_mk_regchg_kx(in(0x0300, 0x0200, 0x0300), 0);
    EXPECT_EQ(moves(r), (std::vector<std::pair<int, int>>{{0x18, 0x1A}}));
    rg_free_regchg(r);
    uint32_t own = 0;
    REGCHG move{0x18, 0x1C, nullptr};
    EXPECT_EQ(rg_svrc_after_chg_kx(in(0x0300, 0, 0x0300), &move, &own), 0x0200u);
    EXPECT_EQ(own, 0x1200u);
}

TEST(RegisterPassKX, ActionsDecideTheNewSaveSet) {
    // Nobody above needs R9: it is no longer saved and handed to the callers.
    RG_SVRCOB first{};
    RGDecisionKX d = rg_optimize_kx(in(0x0300, 0, 0x0100 | 0x7C00), 0x0300, &first, 0, 1, 0);
    EXPECT_EQ(moves(d.renames), (std::vector<std::pair<int, int>>{}));
    EXPECT_EQ(d.saved, 0x0100u);
    EXPECT_EQ(d.give, 0x0200u);
    EXPECT_TRUE(d.changed);
    EXPECT_EQ(rg_svrcob_count(&first), 1);
    rg_free_svrcob(&first);
    // R8 is needed but R12 is free: renamed, nothing saved.
    first = {};
    d = rg_optimize_kx(in(0x0100, 0, 0x0100), 0x0100, &first, 0, 1, 0);
    EXPECT_EQ(moves(d.renames), (std::vector<std::pair<int, int>>{{0x18, 0x19}}));
    rg_free_regchg(d.renames);
    EXPECT_EQ(d.saved, 0u);
    EXPECT_EQ(d.give, 0x0200u);
    EXPECT_EQ(first.obsize, 0);
    // The same set as loaded changes nothing and frees the list.
    first = {};
    d = rg_optimize_kx(in(0x0100, 0, 0x7F00), 0x0100, &first, 0, 1, 0);
    EXPECT_FALSE(d.changed);
    EXPECT_EQ(first.nx_svrcob, nullptr);
    // Unknown callers: keep what it and its callees use on top of the present set.
    first = {};
    d = rg_asm_kx(in(0x0100, 0x0400, 0), 0x0200, &first, 0, 1);
    EXPECT_EQ(d.saved, 0x0700u);
    EXPECT_TRUE(d.changed);
    EXPECT_EQ(rg_svrcob_count(&first), 3);
    rg_free_svrcob(&first);
    first = {};
    d = rg_asm_kx(in(0, 0, 0), 0x0200, &first, 0, 1);
    EXPECT_FALSE(d.changed);
}

// A register a unit of the link binds to a variable: never a register to
// move a value to, and where the function saves it now (its own unit does
// not bind it) it stays saved; a bound register the function does not save
// stays unsaved.
TEST(RegisterPassKX, ClaimedRegistersAreNeverGivenAndStaySaved) {
    struct Case {
        const char* name;
        uint32_t present, own, son, call, claimed;
        std::vector<std::pair<int, int>> moves;
        uint32_t saved, give;
    } cases[] = {
        {"its own R10 saved, R8 moved past R10", 0x0500, 0x0500, 0x0400, 0x0100, 0x0400, {{0x18, 0x19}}, 0x0400, 0x0200},
        {"the same unclaimed: R10 handed up", 0x0500, 0x0500, 0x0400, 0x0100, 0, {{0x18, 0x19}}, 0, 0x0600},
        {"R9 and R10 claimed, R8 moved to R11", 0x0100, 0x0100, 0x0600, 0x0100, 0x0600, {{0x18, 0x1B}}, 0, 0x0E00},
        {"a claimed R10 it does not save", 0x0100, 0x0100, 0x0400, 0x7B00, 0x0400, {}, 0x0100, 0x0400},
    };
    for (const Case& c : cases) {
        RG_SVRCOB first{};
        RGDecisionKX d = rg_optimize_kx(in(c.own, c.son, c.call), c.present, &first, 0, 1, 0, c.claimed);
        EXPECT_EQ(moves(d.renames), c.moves) << c.name;
        EXPECT_EQ(d.saved, c.saved) << c.name;
        EXPECT_EQ(d.give, c.give) << c.name;
        rg_free_regchg(d.renames);
        rg_free_svrcob(&first);
    }
    const uint8_t globals[] = {0x1A, 0x1E, 0x2A, 0x82};  // R10, R14; an FR and a control register are no R
    EXPECT_EQ(rg_claimed_kx(globals, 4), 0x4400u);
}

TEST(RegisterPassKX, TheUnknownCallersActionTracesItsSets) {
    // Trace 21: the function's words, the set it must keep and what its new
    // list saves.
    CDCommandExecutor exec;
    CDArgument a;
    a.m_value = "OPT_REGISTER=21";
    a.m_fromSubcommand = 1;
    a.m_commandID = CD_CMD_INVESTIGATE;
    CMList added;
    ASSERT_EQ(getCommandByID(CD_CMD_INVESTIGATE)->onStore(a, added), 0);
    RG_SVRCOB first{};
    testing::internal::CaptureStdout();
    const RGDecisionKX d = rg_asm_kx(in(0x0100, 0x0400, 0), 0x0200, &first, 0, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    rg_free_svrcob(&first);
    EXPECT_EQ(d.saved, 0x0700u);
    EXPECT_EQ(out.find(" <<INPUTINF-TBL>>\n <own_usereg> = 0x100 <son_usereg> = 0x400 <call_usereg> = 0x0\n"), 0u) << out;
    EXPECT_NE(out.find("\n rg_asm: sav_rec_rg        [0x00000700]\n"
                       " rg_asm: svrc_lst          [0x00000700, 0x00000000]\n"),
              std::string::npos)
        << out;
}

class RegisterPassFaults : public RBTest {};

TEST_F(RegisterPassFaults, AFunctionWithoutCallersHandsNothingUp) {
    REGINF f{};
    auto [printed, ended] = runCaptured([&] { rg_set_son(&f, 0x100); });
    EXPECT_TRUE(ended);
    EXPECT_NE(printed.find("(8402)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Father Func must be Exist"), std::string::npos) << printed;
}

TEST(RegisterPassKX, RestoreGroupingPerExit) {
    // Two saves, two exits: the second and fourth restore end their exits.
    std::vector<int> ends;
    for (uint32_t j = 0; j < 4; ++j) ends.push_back(rg_restore_group_end(j, 2, 4));
    EXPECT_EQ(ends, (std::vector<int>{0, 1, 0, 1}));
    // No saves recorded: one group, ended by the last restore, and no division.
    ends.clear();
    for (uint32_t j = 0; j < 3; ++j) ends.push_back(rg_restore_group_end(j, 0, 3));
    EXPECT_EQ(ends, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(rg_restore_group_end(0, -1, 1), 1);
}

TEST(RegisterPassKX, BranchAndLiteralReach) {
    EXPECT_EQ(rg_align_growth(0, 4, 1), 0);
    EXPECT_EQ(rg_align_growth(2, 4, 1), 4);
    EXPECT_EQ(rg_align_growth(4, 4, -1), -8);  // a multiple still takes a step
    EXPECT_EQ(rg_align_growth(2, 0, 1), 3);
    struct Case {
        uint8_t kind;
        int16_t disp;
        int32_t growth;
        int fits;
    } cases[] = {
        {0x01, 125, 4, 1},     // BT: 250 + 4 = 254
        {0x01, 126, 4, 0},     // BT: 256
        {0x01, -126, -4, 1},   // -256
        {0x01, -127, -4, 0},   // -258
        {0x20, 2047, 4, 0},    // BRA at 4094 with any growth
        {0x20, 2047, 0, 1},    // no growth is never checked
        {0x10, -2000, -96, 1}, // BSR: -4096
    };
    for (const Case& c : cases)
        EXPECT_EQ(rg_branch_fits_kx(c.kind, c.disp, c.growth), c.fits) << int(c.kind) << " " << c.disp;
    EXPECT_TRUE(rg_literal_fits_kx(1, 0x100, 0x104 + 1020));
    EXPECT_FALSE(rg_literal_fits_kx(1, 0x100, 0x104 + 1024));
    EXPECT_FALSE(rg_literal_fits_kx(1, 0x100, 0xF0));  // literal behind the load
    EXPECT_TRUE(rg_literal_fits_kx(0, 0x100, 0x104 + 510));
    EXPECT_FALSE(rg_literal_fits_kx(0, 0x100, 0x104 + 512));
}

TEST(RegisterPassKX, StackDisplacementsFollowTheSaveArea) {
    struct Case {
        uint8_t kind;
        int32_t field;
        uint32_t size;
        int32_t delta;
        int fits;
        int32_t result;
    } cases[] = {
        {6, 13, 4, 8, 1, 15},      // 52 + 8 = 60, the reach of a long word
        {6, 14, 4, 8, 0, 0},       // 64
        {6, 15, 1, 0, 1, 15},      // byte reach 15
        {6, 14, 2, 4, 0, 0},       // word: 32 > 30
        {6, 1, 4, -8, 0, 0},       // a shrinking save area below the base
        {6, 3, 4, -8, 1, 1},
        {20, 4000, 4, -8, 1, 3998},
        {20, 4095, 1, 4, 0, 0},
        {5, 120, 0, 8, 0, 0},      // #imm8 above 127
        {5, -124, 0, -8, 0, 0},    // below -128
        {5, 60, 0, -8, 1, 52},
        {18, 0x7FFFC, 0, 4, 0, 0},
        {18, 0x1000, 0, -8, 1, 0xFF8},
        {7, 1, 4, 4, 0, 0},        // another operand kind
    };
    for (const Case& c : cases) {
        int32_t out = -1;
        EXPECT_EQ(rg_stack_disp_kx(c.kind, c.field, c.size, c.delta, &out), c.fits)
            << int(c.kind) << " " << c.field << " " << c.delta;
        if (c.fits) {
            EXPECT_EQ(out, c.result) << int(c.kind) << " " << c.field;
        }
    }
    uint16_t v = 0;
    EXPECT_TRUE(rg_stack_litr16_kx(0x7FF0, 8, &v));
    EXPECT_EQ(v, 0x7FF8);
    EXPECT_FALSE(rg_stack_litr16_kx(0x7FFC, 8, &v));
    EXPECT_FALSE(rg_stack_litr16_kx(0x8004, -8, &v));
}

TEST(RegisterPassKX, CodeChangeDump) {
    CODCH c{};
    c.chg_code[0] = 0x2F;
    c.chg_code[1] = 0x86;
    c.chg_code_old[0] = 0x60;
    c.chg_flg = 0x14;
    c.chg_rg_flg = 0x11;
    c.chg_new_sz = 2;
    c.chg_ob_off = 0x40;
    c.rg_newstackoff = -4;
    c.ext_off = 6;
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    rg_dump_codch(&c, f);
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    std::fclose(f);
    const size_t eol = text.find('\n');
    ASSERT_NE(eol, std::string::npos);
    // The pointer differs per run; the rest is fixed.
    EXPECT_EQ(text.substr(text.find(" chg_code=")),
              " chg_code=0x2f 86 00 00 00 00 00 00 00 00\n"
              " chg_code_old=0x60 00 00 00  chg_flg=0x14 ADD PUSH  chg_rg_flg=0x11 SAVE INSERT\n"
              " new_sz=0x00000002 old_sz=0x00000000 ob_off=0x00000040 rg_newstackoff=0xfffffffc "
              "rg_oldstackoff=0x00000000\n"
              " obf_pos=0x00000000 rel_pos=0x00000000 sym_pos=0x00000000 nexttblp=0x00000000 gaptblp=0x00000000\n"
              " ext_off =0x00000006 \n");
}

TEST(RegisterPassKX, SaveCodeChangeRecords) {
    RG_SVRCOB first{};
    rg_mk_svrcob_kx(0x0700, &first, 0, 1);  // R8, R9, R10
    RG_SVRCOB* cursor = &first;
    // The old push takes the first new push; the cursor moves on.
    CODCH c{};
    rg_svrcchg3_kx(&c, &cursor, 2, 0x10, 0x40, 0, 1);
    EXPECT_EQ(c.chg_flg, COD_CHG | COD_DELAY);
    EXPECT_EQ(c.chg_rg_flg, RG_SAVE | RG_CHANGE);
    EXPECT_EQ(c.chg_code[0], 0x2F);
    EXPECT_EQ(c.chg_code[1], 0x86);
    EXPECT_EQ(c.chg_new_sz, 2u);
    EXPECT_EQ(c.ext_off, 0x30u);
    EXPECT_EQ(cursor, first.nx_svrcob);
    // The two pushes left are inserted after it, at one offset, in order.
    int32_t total = 0;
    CODCH* added = rg_svrcchg4_kx(ot_testTables(), &cursor, 0, 0x12, 0x40, rg_insert_flags_kx(0, 0, 0, 1), &total);
    EXPECT_EQ(total, 4);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added->chg_nexttblp, nullptr);
    EXPECT_EQ(added->chg_nexttblp->chg_nexttblp, nullptr);
    EXPECT_EQ(added->chg_code[1], 0x96);
    EXPECT_EQ(added->chg_nexttblp->chg_code[1], 0xA6);
    EXPECT_EQ(added->chg_flg, COD_ADD | COD_LABEL);
    EXPECT_EQ(added->chg_rg_flg, RG_SAVE | RG_INSERT);
    EXPECT_EQ(added->chg_nexttblp->chg_ob_off, 0x12u);
    std::free(added->chg_nexttblp);
    std::free(added);
    // The list used up, the next old push is deleted.
    c = CODCH{};
    rg_svrcchg3_kx(&c, &cursor, 2, 0x14, 0x40, 0, 0);
    EXPECT_EQ(c.chg_flg, COD_DEL);
    EXPECT_EQ(c.chg_rg_flg, RG_SAVE | RG_DELETE);
    EXPECT_EQ(c.chg_new_sz, 0u);
    rg_free_svrcob(&first);
}

TEST(RegisterPassKX, DeletedRestoreInADelaySlotBecomesANop) {
    for (uint16_t big : {0, 1}) {
        CODCH c{};
        rg_svrcchg3_kx(&c, nullptr, 2, 0x20, 0x22, 1, 0);
        EXPECT_EQ(c.chg_rg_flg, RG_RECOVER | RG_DELETE);
        rg_changeNop_kx(&c, 52 /* RTS */, big, 0);
        EXPECT_EQ(c.chg_flg, COD_CHG);
        EXPECT_EQ(c.chg_rg_flg, RG_RECOVER | RG_CHANGE | RG_CHGNOP);
        EXPECT_EQ(c.chg_new_sz, 2u);
        EXPECT_EQ(c.chg_code[0], big ? 0x00 : 0x09) << big;
        EXPECT_EQ(c.chg_code[1], big ? 0x09 : 0x00) << big;
    }
    CODCH c{};
    rg_svrcchg3_kx(&c, nullptr, 2, 0x20, 0x22, 1, 0);
    rg_changeNop_kx(&c, 0x24 /* MOV.L */, 1, 0);
    EXPECT_EQ(c.chg_flg, COD_DEL);
    std::vector<int> delayed;
    for (uint16_t op : {7, 8, 27, 28, 51, 52, 81, 82, 83, 84, 9, 0x24}) delayed.push_back(rg_is_delayed_branch_kx(op));
    EXPECT_EQ(delayed, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    // Inserted restores: at the last restore position, at a BRA target, elsewhere.
    EXPECT_EQ(rg_insert_flags_kx(1, 1, 0, 0), 0x24);
    EXPECT_EQ(rg_insert_flags_kx(1, 0, 1, 0), 0x2C);
    EXPECT_EQ(rg_insert_flags_kx(1, 0, 0, 1), 0x54);
    EXPECT_EQ(rg_insert_flags_kx(0, 1, 1, 1), 0x14);
}

namespace {
template <class F> std::string captured(F f) {
    FILE* file = std::tmpfile();
    f(file);
    std::rewind(file);
    std::string text;
    int ch;
    while ((ch = std::fgetc(file)) != EOF) text += char(ch);
    std::fclose(file);
    return text;
}
}  // namespace

TEST(RegisterPassDumps, RegisterSetsAndTables) {
    struct Case {
        uint32_t set;
        uint16_t kx;
        const char* text;
    } cases[] = {
        {0, 1, "[ ??? ]"},
        {0x02000000, 1, "[ ??? ]"},
        {0x4300, 1, "[ R8 R9 R14 ]"},
        {0x10101, 0, "[ ER0 ]"},
        {0x00101, 0, "[ R0 ]"},
        {0x10002, 0, "[ E0 R1L ]"},
        {0x10100, 0, "[ ??? ]"},  // E0 with the high byte alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(captured([&](FILE* f) { ex_RegSet_Print(c.set, c.kx, f); }), c.text) << std::hex << c.set;
    EXPECT_STREQ(ex_RegSize_Name(3), "");
    EXPECT_STREQ(ex_RegSize_Name(9), "ERNH");
    EXPECT_EQ(captured([](FILE* f) { ex_INPUTINF_Dump(nullptr, f); }), " <<INPUTINF-TBL>>\n Not Maked\n");
    INPUTINF i{};
    i.own[0] = 0x100;
    i.son[0] = 0x200;
    i.call[0] = 0x300;
    i.inp_optflg = 1;
    const std::string d = captured([&](FILE* f) { ex_INPUTINF_Dump(&i, f); });
    EXPECT_EQ(d.substr(0, d.find(" <inp_crsct_sub_posp>")),
              " <<INPUTINF-TBL>>\n <own_usereg> = 0x100 <son_usereg> = 0x200 <call_usereg> = 0x300\n");
    EXPECT_EQ(d.substr(d.find(" <inp_optflg>")), " <inp_optflg> = 1\n");
    RG_RENEW w{-4, -6};
    EXPECT_EQ(captured([&](FILE* f) { ex_RG_RENEW_Dump(&w, f); }), " <<<RG_RENEW-TBL>>>\n ch_regsz:-4  old_regsz:-6\n ");
    RG_SVRCOB r{};
    rg_mk_svrcob_kx(0x0100, &r, 0, 1);
    const std::string s = captured([&](FILE* f) { ex_RG_SVRCOB_Dump(&r, f); });
    EXPECT_EQ(s.substr(0, s.find("    <nx_svrcob>")),
              " <<RG_SVRCOB-TBL>>\n    <save>      = 2f 86 00 00     <recover>   = 68 f6 00 00     <obsize>    = 2");
    RG_SOUR src{nullptr, 0x18, 4};
    EXPECT_EQ(captured([&](FILE* f) { ex_RG_SOUR_Dump(&src, f); }),
              " <<<RG_SOUR-TBL>>>\n  <sour_sz> = Rn\n  <sour_no> = 24\n  <nx_sour> = (nil)\n");
    EXPECT_EQ(captured([](FILE* f) { ex_RG_DEST_Dump(nullptr, f); }), " <<<RG_DEST-TBL>>>\n Not Maked\n");
}

TEST(RegisterPassDumps, PatternAndProposalRecords) {
    // The eleven pattern fields in record order, two a line.
    RG_PATINF p{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 1, 2, 3, 4};
    EXPECT_EQ(captured([&](FILE* f) { ex_RG_PATINF_Dump(&p, f); }),
              " <<<RG_PATINF-TBL>>>\n"
              "  <pat_own_reg>      = 0x1  <pat_parent_reg>   = 0x2\n"
              "  <pat_son_reg>      = 0x4  <pat_free_reg>     = 0x8\n"
              "  <pat_son_pare_reg> = 0x10  <pat_sour_reg>     = 0x20\n"
              "  <pat_dest_reg>     = 0x40  <pat_free_reg_num> = 0x1\n"
              "  <pat_son_pare_num> = 0x2  <pat_sour_reg_num> = 0x3\n"
              "  <pat_dest_reg_num> = 0x4\n");
    EXPECT_EQ(captured([](FILE* f) { ex_RG_PATINF_Dump(nullptr, f); }), " <<<RG_PATINF-TBL>>>\n Not Maked\n");
    // A list of two pairs, each with its successor.
    CHREGNO second{5, 6, nullptr};
    CHREGNO first{2, 4, &second};
    const std::string list = captured([&](FILE* f) { ex_CHREGNO_Dump(&first, f); });
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  " <<<CHREGNO-TBL>>>\n  <sour_reg_no> = 2  <dest_reg_no> = 4  <nx_chregno>  = %p\n"
                  "  <sour_reg_no> = 5  <dest_reg_no> = 6  <nx_chregno>  = %p\n",
                  static_cast<void*>(&second), static_cast<void*>(nullptr));
    EXPECT_EQ(list, expected);
    EXPECT_EQ(captured([](FILE* f) { ex_CHREGNO_Dump(nullptr, f); }), " <<<CHREGNO-TBL>>>\n Not Maked\n");
    // The save-group kind by name; a kind without one prints no name.
    struct Kind {
        uint8_t kind;
        const char* name;
    };
    const Kind kinds[] = {{3, "STM_23"}, {4, "STM_45"}, {5, "STM_456"}, {6, "PUSH"}, {0, ""}, {7, ""}};
    for (const Kind& k : kinds) {
        RG_NUM num{nullptr, k.kind};
        std::snprintf(expected, sizeof expected,
                      " <<<RG_NUM-TBL>>>\n  <CHREGNO-TBL pointer> = %p\n  <sav_rec_kind> = %s\n"
                      " <<<CHREGNO-TBL>>>\n Not Maked\n",
                      static_cast<void*>(nullptr), k.name);
        EXPECT_EQ(captured([&](FILE* f) { ex_RG_NUM_Dump(&num, f); }), expected) << int(k.kind);
    }
    RG_NUM num{&first, 5};
    const std::string withPairs = captured([&](FILE* f) { ex_RG_NUM_Dump(&num, f); });
    EXPECT_EQ(withPairs.substr(withPairs.find(" <<<CHREGNO-TBL>>>")), list);
    EXPECT_EQ(captured([](FILE* f) { ex_RG_NUM_Dump(nullptr, f); }), " <<<RG_NUM-TBL>>>\n Not Maked\n");
}

TEST(RegisterPassKX, OverlappingStackAccessRecords) {
    STKACC third{0x20, 2, 0, 15, 0, nullptr};
    STKACC changed{0x10, 2, 1, 15, 0, &third};
    STKACC noReg{0x10, 2, 0, 0, 0, &changed};
    // Only an unchanged record with a register counts.
    EXPECT_EQ(rg_Overlap_STKACC_Check_Own(&noReg, 0x100, 0x110), 0);
    EXPECT_EQ(rg_Overlap_STKACC_Check_Own(&noReg, 0x100, 0x120), 1);
    EXPECT_EQ(rg_Overlap_STKACC_Check_Own(nullptr, 0x100, 0x120), 0);
}

TEST(RegisterPassKX, RenamingOfDecodedOperands) {
    // A chain that swaps R8 and R9: each operand changes once.
    REGCHG second{0x19, 0x18, nullptr};
    REGCHG first{0x18, 0x19, &second};
    EA_TBL_KX a{1, 0x18, {}, 0}, b{6, 0x19, {}, 4};
    PSDTBL t{};
    t.psd_eatbl[0] = &a;
    t.psd_eatbl[1] = &b;
    t.psd_eacnt = 2;
    uint8_t before = 0, after = 0;
    EXPECT_EQ(rg_ch_regname_kx(&first, &t, &before, &after), 1);
    EXPECT_EQ(a.ea_reg, 0x19);
    EXPECT_EQ(b.ea_reg, 0x18);
    EXPECT_EQ(before, 9);
    EXPECT_EQ(after, 8);
    // Other register classes, immediates and an empty chain are left alone.
    EA_TBL_KX fr{1, 0x28, {}, 0}, imm{5, 0x18, {}, 8};
    t.psd_eatbl[0] = &fr;
    t.psd_eatbl[1] = &imm;
    EXPECT_EQ(rg_ch_regname_kx(&first, &t, &before, &after), 0);
    EXPECT_EQ(fr.ea_reg, 0x28);
    EXPECT_EQ(imm.ea_reg, 0x18);
    t.psd_eatbl[0] = &a;
    EXPECT_EQ(rg_ch_regname_kx(nullptr, &t, &before, &after), 0);
}

TEST(RegisterPassKX, LiteralPools) {
    // 0x10 an instruction, 0x12 and 0x14 2-byte literals, 0x16 an alignment
    // record, 0x18 a 4-byte literal, 0x1C an instruction.
    LITRINF two{}, four{};
    four.litr_size4 = 1;
    CMPosition piece = reinterpret_cast<CMPosition>(&two);
    OFFINF_KX r[6]{};
    const uint32_t offs[6] = {0x10, 0x12, 0x14, 0x16, 0x18, 0x1C};
    const uint16_t kinds[6] = {0, INST_LITR, INST_LITR, INST_ALIGN, INST_LITR, 0};
    void* infos[6] = {nullptr, &two, &two, nullptr, &four, nullptr};
    for (int k = 0; k < 6; ++k) {
        r[k].secoffset = offs[k];
        r[k].off_inst_kind = kinds[k];
        r[k].off_infptr = infos[k];
        r[k].secsub_posp = piece;
        r[k].next = k < 5 ? &r[k + 1] : nullptr;
    }
    EXPECT_EQ(rg_litr_at_kx(r, 0x100, 0x112), &r[1]);
    EXPECT_EQ(rg_litr_at_kx(r, 0x100, 0x110), nullptr);
    EXPECT_EQ(rg_litr_at_kx(r, 0x100, 0x116), nullptr);  // the walk passes the alignment and ends
    // A pool of 2-byte literals is stepped over up to the next instruction
    // record; the alignment record ends it.
    uint32_t o = 0x112, e = 0x200;
    rg_skip_litr_kx(r, 0x100, piece, &o, &e);
    EXPECT_EQ(o, 0x116u);
    // A 4-byte literal is skipped by its size.
    o = 0x118;
    rg_skip_litr_kx(r, 0x100, piece, &o, &e);
    EXPECT_EQ(o, 0x11Cu);
    // An instruction is not a pool.
    o = 0x110;
    rg_skip_litr_kx(r, 0x100, piece, &o, &e);
    EXPECT_EQ(o, 0x110u);
    r[1].off_inf = DEL_ON;
    EXPECT_EQ(rg_litr_at_kx(r, 0x100, 0x112), nullptr);
}

TEST(RegisterPassKX, StackOffsetLiterals) {
    uint8_t big[2] = {0x7F, 0xF0}, little[2] = {0xF0, 0x7F};
    EXPECT_EQ(rg_update_litr_kx(big, 2, 1, 8, 1), 1);
    EXPECT_EQ(big[1], 0xF0);  // the test writes nothing
    EXPECT_EQ(rg_update_litr_kx(big, 2, 1, 8, 0), 1);
    EXPECT_EQ(big[0], 0x7F);
    EXPECT_EQ(big[1], 0xF8);
    EXPECT_EQ(rg_update_litr_kx(little, 2, 0, 0x10, 1), 0);  // 0x8000 leaves 16 bits
    uint8_t low[2] = {0x04, 0x80};                            // -0x7FFC little-endian
    EXPECT_EQ(rg_update_litr_kx(low, 2, 0, -8, 1), 0);
    uint8_t word[4] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(rg_update_litr_kx(word, 4, 1, -8, 0), 1);
    EXPECT_EQ((std::vector<uint8_t>(word, word + 4)), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xF8}));
}

TEST(RegisterPassKX, ActionsOnFunctionRecords) {
    // main calls leaf; leaf saves R8 and R9, main needs R8 kept across the call.
    REGINF mainF{}, leaf{};
    leaf.reg_svrc_reg[0] = 0x0300;
    leaf.reg_own_usereg[0] = 0x0300;
    auto* caller = static_cast<FATHFUNC*>(std::calloc(1, sizeof(FATHFUNC)));
    caller->call_usereg[0] = 0x0100;
    caller->fath_reginfp = &mainF;
    leaf.reg_fathctp = caller;
    leaf.reg_nxregtp = &mainF;
    EXPECT_EQ(rg_callmask(&leaf), 0x0100u);
    INPUTINF i{};
    uint32_t mask = rg_callmask(&leaf);
    rg_setinf_kx(leaf.reg_own_usereg, leaf.reg_son_usereg, &i, 1, &mask, nullptr, 0);
    RG_SVRCOB first{};
    rg_optimize_reginf_kx(&leaf, i, &first, 1, 1, 0);
    // R8 moves to R10 (free everywhere); nothing of R8-R14 is saved, PR stays.
    EXPECT_EQ(moves(leaf.reg_regchgp), (std::vector<std::pair<int, int>>{{0x18, 0x1A}}));
    ASSERT_NE(leaf.reg_renewtp, nullptr);
    EXPECT_EQ(leaf.reg_renewtp->ch_regsz, -4);
    EXPECT_EQ(leaf.reg_renewtp->old_regsz, -4);
    EXPECT_EQ(rg_svrcob_count(&first), 1);
    EXPECT_TRUE(rg_svrcob_hasPR(&first));
    // The caller now knows its callee clobbers R9 and R10.
    EXPECT_EQ(mainF.reg_son_usereg[0], 0x0600u);
    rg_free_svrcob(&first);
    // A start-up function keeps nothing; one with nothing saved is untouched.
    REGINF start{};
    first = {};
    rg_startup_kx(&start, &first, 0, 1, 0);
    EXPECT_EQ(start.reg_renewtp, nullptr);
    start.reg_svrc_reg[0] = 0x4000;
    rg_startup_kx(&start, &first, 0, 1, 0);
    ASSERT_NE(start.reg_renewtp, nullptr);
    EXPECT_EQ(start.reg_renewtp->ch_regsz, -2);
    EXPECT_EQ(first.obsize, 0);
    // Unknown callers: what the callees clobber is saved on top.
    REGINF isr{};
    isr.reg_svrc_reg[0] = 0x0100;
    isr.reg_son_usereg[0] = 0x0800;
    mask = 0;
    rg_setinf_kx(isr.reg_own_usereg, isr.reg_son_usereg, &i, 0, &mask, nullptr, 0);
    rg_asm_reginf_kx(&isr, i, &first, 0, 1, 0);
    ASSERT_NE(isr.reg_renewtp, nullptr);
    EXPECT_EQ(isr.reg_renewtp->ch_regsz, 2);
    rg_free_svrcob(&first);
    rg_free_reginf_list(&leaf);
    rg_free_reginf_list(&start);
    rg_free_reginf_list(&isr);
    EXPECT_EQ(leaf.reg_fathctp, nullptr);
}

TEST(RegisterPassKX, RecordsFromTheCallGraph) {
    // leaf is called by main twice and by a caller in a recursion (no
    // record of its own); main calls nothing with a record.
    REGOUT_INF leaf{}, mainF{};
    leaf.next = &mainF;
    leaf.regs[0] = 0x7000;    // saved by its save instructions
    leaf.regs[2] = 0xF0F7;    // every register its code names
    leaf.regs[3] = 0x4000000;
    REGCALLER_INF c2{{0x6000, 0}, nullptr, nullptr, nullptr};
    REGCALLER_INF c1{{0x4000, 0}, nullptr, &mainF, &c2};
    REGCALLER_INF c0{{0x2000, 0}, nullptr, &mainF, &c1};
    leaf.callers = &c0;
    mainF.regs[0] = 0x6000;
    REGINF* head = rg_make_reginf_list(&leaf);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->reg_nxregtp, nullptr);
    EXPECT_EQ(head->reg_nxregtp->reg_nxregtp, nullptr);
    EXPECT_EQ(head->reg_svrc_reg[0], 0x7000u);
    EXPECT_EQ(head->reg_own_usereg[0], 0xF0F7u);
    EXPECT_EQ(head->reg_own_usereg[1], 0x4000000u);
    EXPECT_EQ(head->reg_son_usereg[0], 0u);
    std::vector<std::pair<uint32_t, bool>> callers;
    for (const FATHFUNC* f = head->reg_fathctp; f; f = f->fath_nexttblp)
        callers.push_back({f->call_usereg[0], f->fath_reginfp == head->reg_nxregtp});
    EXPECT_EQ(callers, (std::vector<std::pair<uint32_t, bool>>{{0x2000, true}, {0x4000, true}, {0x6000, false}}));
    EXPECT_EQ(rg_callmask(head), 0x6000u);
    REGINF* second = head->reg_nxregtp;
    rg_free_reginf_list(head);
    std::free(second);
    std::free(head);
}

namespace {
// A family that only notes what the commit asks of it, in order.
struct NotingFamily {
    static inline std::string calls;
    static bool trace(uint32_t) { return false; }
    static void renameBody(const OTPassContext&, REGINF* r) { calls += "rename:" + std::to_string(r->reg_flag) + " "; }
    static void renew(const OTPassContext&, REGINF* r, PFUNC_OPT*) {
        calls += "renew:" + std::to_string(r->reg_flag) + "/" + std::to_string(r->reg_renewtp->ch_regsz) + " ";
    }
};
}  // namespace

// Every record is visited in list order: its body renamed when it has
// register changes, its save area followed when it has a new size (even a
// size change of zero), and the list is freed and left empty.
TEST(RegisterPassCommit, EachRecordRenamedAndRenewedInListOrder) {
    CMListNode noSymbol{nullptr, nullptr, nullptr};
    struct Case {
        bool rename;
        int renew;  // -1: no new size
    } cases[] = {{true, 4}, {false, -1}, {false, 0}, {true, -1}, {false, -8}};
    RGState& st = ot_testPassContext().registers;
    rg_clear_state(ot_testPassContext());
    REGINF** tail = &st.head;
    uint8_t n = 0;
    for (const Case& c : cases) {
        auto* r = static_cast<REGINF*>(std::calloc(1, sizeof(REGINF)));
        r->reg_sym_pos = &noSymbol;
        r->reg_flag = n++;
        if (c.rename) r->reg_regchgp = static_cast<REGCHG*>(std::calloc(1, sizeof(REGCHG)));
        if (c.renew != -1) {
            r->reg_renewtp = static_cast<RG_RENEW*>(std::calloc(1, sizeof(RG_RENEW)));
            r->reg_renewtp->ch_regsz = int16_t(c.renew);
        }
        *tail = r;
        tail = &r->reg_nxregtp;
    }
    NotingFamily::calls.clear();
    EXPECT_TRUE(rg_commitFunctions<NotingFamily>(ot_testPassContext()));
    EXPECT_EQ(NotingFamily::calls, "rename:0 renew:0/4 renew:2/0 rename:3 renew:4/-8 ");
    EXPECT_EQ(st.head, nullptr);
    rg_clear_state(ot_testPassContext());
}
