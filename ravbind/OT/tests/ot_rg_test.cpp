// The KX steps of the register save and restore pass that work on register
// words: the lists of new save and restore pairs, the renaming, the actions'
// save sets, the restore grouping per exit, the reach checks after the save
// area moved, and the dump of a code-change record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OT/oc_updat.h"
#include "OT/rg_main.h"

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
