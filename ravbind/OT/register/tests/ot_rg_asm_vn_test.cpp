// The VN register decisions on hand-made register words: the save and
// restore lists of each model against the instructions they must hold, the
// size arithmetic of the save code, the save set after a renaming and the
// function's words for the decision.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/register/rg_asm_vn.h"
#include "OT/register/rg_pattern_vn.h"

namespace {

constexpr uint32_t R(int n) { return 0x101u << n; }
constexpr uint32_t E(int n) { return 0x10000u << n; }
constexpr uint32_t ER(int n) { return 0x10101u << n; }

// The list as "save/restore" per pair, in order.
std::string listText(const RG_SVRCOB* first) {
    std::string s;
    for (const RG_SVRCOB* r = first; r && r->obsize; r = r->nx_svrcob) {
        char b[40];
        if (r->obsize == 2)
            std::snprintf(b, sizeof b, "%02X%02X/%02X%02X", r->save[0], r->save[1], r->recover[0], r->recover[1]);
        else
            std::snprintf(b, sizeof b, "%02X%02X%02X%02X/%02X%02X%02X%02X", r->save[0], r->save[1], r->save[2],
                          r->save[3], r->recover[0], r->recover[1], r->recover[2], r->recover[3]);
        if (!s.empty()) s += ' ';
        s += b;
    }
    return s;
}

class OTRgAsmVNTest : public RBTest {};

TEST_F(OTRgAsmVNTest, SaveListsOfEachModel) {
    struct Case {
        const char* name;
        bool vnq;
        uint32_t group, set, globals;
        const char* list;
        uint32_t saved;
    } cases[] = {
        {"empty set", false, CPUMOD_VNS6, 0, 0, "", 0},
        {"VNQ empty set", true, CPUMOD_VNQ, 0, 0, "", 0},
        {"VN/3 words, E parts ignored", false, CPUMOD_VN3, R(2) | E(3), 0, "6DF2/6D72", R(2)},
        {"VN/3H En alone and a whole ER4", false, CPUMOD_VN3H, E(3) | ER(4), 0, "6DFB/6D7B 01006DF4/01006D74",
         E(3) | ER(4)},
        {"VNS R0 and R1: four bytes, two singles", false, CPUMOD_VNS6, R(0) | R(1), 0, "6DF0/6D70 6DF1/6D71",
         R(0) | R(1)},
        {"VNS ER0 and R3 cost 8: singles", false, CPUMOD_VNS6, ER(0) | R(3), 0, "01006DF0/01006D70 6DF3/6D73",
         ER(0) | R(3)},
        {"VNS ER0-ER3 cost 20: one multiple", false, CPUMOD_VNS6, ER(0) | ER(1) | ER(2) | ER(3), 0,
         "01306DF0/01306D73", ER(0) | ER(1) | ER(2) | ER(3)},
        {"VNS ER0, R1, ER2 cost 13: multiple ER0-ER2", false, CPUMOD_VNS2, ER(0) | R(1) | ER(2), 0,
         "01206DF0/01206D72", ER(0) | ER(1) | ER(2)},
        {"VNS ER2 and ER3: multiple pair", false, CPUMOD_VNS6, ER(2) | ER(3), 0, "01106DF2/01106D73",
         ER(2) | ER(3)},
        {"VNS ER4-ER6 cost 15: multiple", false, CPUMOD_VNS6, ER(4) | ER(5) | ER(6), 0, "01206DF4/01206D76",
         ER(4) | ER(5) | ER(6)},
        {"VNS ER4, ER5 with a global register: singles", false, CPUMOD_VNS6, ER(4) | ER(5), 1,
         "01006DF4/01006D74 01006DF5/01006D75", ER(4) | ER(5)},
        {"VNS R4 and ER6 cost 8: singles", false, CPUMOD_VNS6, R(4) | ER(6), 0, "6DF4/6D74 01006DF6/01006D76",
         R(4) | ER(6)},
        {"VNQ ER3, ER5, ER6", true, CPUMOD_VNQ, ER(3) | ER(5) | ER(6), 0,
         "01006DF3/01006D73 01106DF5/01106D76", ER(3) | ER(5) | ER(6)},
        {"VNQ ER0, ER1, ER3, ER5, ER6", true, CPUMOD_VNQ, ER(0) | ER(1) | ER(3) | ER(5) | ER(6), 0,
         "01106DF0/01106D71 01006DF3/01006D73 01106DF5/01106D76", ER(0) | ER(1) | ER(3) | ER(5) | ER(6)},
        {"VNQ ER0-ER3 and ER5-ER6", true, CPUMOD_VNQ, ER(0) | ER(1) | ER(2) | ER(3) | ER(5) | ER(6), 0,
         "01306DF0/01306D73 01106DF5/01106D76", ER(0) | ER(1) | ER(2) | ER(3) | ER(5) | ER(6)},
        {"VNQ R0, ER2, ER3: single R0 then multiple", true, CPUMOD_VNQ, R(0) | ER(2) | ER(3), 0,
         "6DF0/6D70 01106DF2/01106D73", R(0) | ER(2) | ER(3)},
        {"VNQ ER0, E4, R5: all single", true, CPUMOD_VNQ, ER(0) | E(4) | R(5), 0,
         "01006DF0/01006D70 6DFC/6D7C 6DF5/6D75", ER(0) | E(4) | R(5)},
        {"VNQ all seven: four and three", true, CPUMOD_VNQ, 0x7F7F7F, 0, "01306DF0/01306D73 01206DF4/01206D76",
         0x7F7F7F},
        {"VNQ R2 widened by the multiple", true, CPUMOD_VNQ, R(1) | R(2), 0, "01106DF1/01106D72", ER(1) | ER(2)},
        {"VNQ with a global register: cost rules, singles above", true, CPUMOD_VNQ, R(0) | R(1) | ER(5) | ER(6),
         1, "6DF0/6D70 6DF1/6D71 01006DF5/01006D75 01006DF6/01006D76", R(0) | R(1) | ER(5) | ER(6)},
    };
    for (const Case& c : cases) {
        RG_SVRCOB first{};
        const uint32_t saved = c.vnq ? rg_mk_svrcob_vnq(c.set, &first, c.group, c.globals)
                                     : rg_mk_svrcob_vn(c.set, &first, c.group, c.globals);
        EXPECT_EQ(listText(&first), c.list) << c.name;
        EXPECT_EQ(saved, c.saved) << c.name << std::hex << " saved 0x" << saved;
        rg_free_svrcob(&first);
    }
}

TEST_F(OTRgAsmVNTest, SaveCodeSizes) {
    struct Case {
        const char* name;
        uint32_t newSet, oldSet;
        uint16_t optflg;
        uint32_t group;
        int32_t result, oldSize;
    } cases[] = {
        {"drops ER4 of ER4 and R5", R(5), ER(4) | R(5), 1, CPUMOD_VNS6, -4, 6},
        {"En alone counts 2", E(2) | ER(3), R(3), 1, CPUMOD_VNS6, 4, 2},
        {"start-up without optimization, Normal mode", 0, R(3), 0, CPUMOD_VN3, -2, 4},
        {"start-up without optimization, Advanced mode", 0, ER(3), 0, CPUMOD_VNS6 | 0x100, -4, 8},
        {"ER6 not counted without optimization", 0, ER(6), 0, CPUMOD_VNS6, 0, 2},
        {"ER6 counted with optimization", 0, ER(6), 1, CPUMOD_VNS6, -4, 4},
    };
    for (const Case& c : cases) {
        int32_t old = -1;
        EXPECT_EQ(rg_svrc_sz_vn(c.newSet, c.oldSet, &old, c.optflg, c.group), c.result) << c.name;
        EXPECT_EQ(old, c.oldSize) << c.name;
    }
    // A register held in pieces no push saves on its own.
    struct Bad {
        uint32_t newSet, oldSet;
        const char* code;
    } bad[] = {{0x800, 0, "(8400)"}, {0, E(1) | 0x2, "(8401)"}};
    for (const Bad& b : bad) {
        int32_t old = 0;
        auto r = runCaptured([&] { rg_svrc_sz_vn(b.newSet, b.oldSet, &old, 1, CPUMOD_VNS6); });
        EXPECT_NE(r.first.find(b.code), std::string::npos) << b.code << ": " << r.first;
    }
}

TEST_F(OTRgAsmVNTest, SaveSetAfterRenaming) {
    INPUTINF in{};
    in.own[0] = ER(3) | R(4);
    in.son[0] = R(2);
    in.call[0] = ER(2) | ER(3) | ER(4) | ER(5);
    // ER3 moves to ER5; R4's low byte moves to R6's low byte (not needed by
    // the callers, so out of the save set).
    REGCHG second{0x0C, 0x0E, nullptr};
    REGCHG first{0x83, 0x85, &second};
    uint32_t own = 0;
    EXPECT_EQ(rg_svrc_after_chg_vn(in, &first, &own), R(2) | ER(5) | 0x1000);
    EXPECT_EQ(own, ER(5) | 0x1000 | 0x40);
    EXPECT_EQ(rg_svrc_after_chg_vn(in, nullptr, &own), (R(2) | ER(3) | R(4)) & in.call[0]);
}

TEST_F(OTRgAsmVNTest, DecisionWords) {
    const uint32_t own[2] = {ER(0) | ER(2) | R(3) | ER(4), 0};
    const uint32_t son[2] = {ER(1) | R(5), 0};
    const uint8_t globals[] = {0x84, 0x05};  // ER4 whole, R5
    struct Case {
        const char* name;
        RGSetinfVN facts;
        uint16_t mode;
        uint32_t callmask, own, son, call;
    } cases[] = {
        {"callers known, optimized", {1, 0, 0, 0, 0, CPUMOD_VNS6}, 1, ER(6) | ER(4) | R(3),
         ER(2) | R(3) | ER(4), R(5) | ER(4), R(3) | E(6) | ER(6)},
        {"callers known, not optimized: ER6 is the frame pointer", {0, 0, 1, 0, 0, CPUMOD_VNS6}, 1, ER(6) | R(3),
         ER(2) | R(3) | ER(4), R(5) | ER(4) | ER(6), R(3) | ER(2)},
        {"own three register parameters, block move, VN/3", {1, 1, 0, 1, 0x20, CPUMOD_VN3}, 1, 0,
         R(3) | ER(4), R(5) | ER(4) | ER(5) | ER(6) | R(2) | 0xFF0000, 0},
        {"callers unknown, not optimized", {0, 0, 0, 0, 0, CPUMOD_VNS6}, 0, 0, ER(2) | R(3), 0, 0},
    };
    for (const Case& c : cases) {
        INPUTINF in{};
        rg_setinf_vn(own, son, c.facts, &in, c.mode, c.callmask, globals, 2);
        EXPECT_EQ(in.own[0], c.own) << c.name << std::hex << " own 0x" << in.own[0];
        EXPECT_EQ(in.son[0], c.son) << c.name << std::hex << " son 0x" << in.son[0];
        EXPECT_EQ(in.call[0], c.call) << c.name << std::hex << " call 0x" << in.call[0];
        EXPECT_EQ(in.inp_optflg, c.facts.optflg) << c.name;
    }
}

// The renaming as "source>destination" codes, in order.
std::string renameText(const REGCHG* r) {
    std::string s;
    for (; r; r = r->regc_nexttblp) {
        char b[16];
        std::snprintf(b, sizeof b, "%s%02X>%02X", s.empty() ? "" : " ", r->sour_reg, r->dest_reg);
        s += b;
    }
    return s;
}

TEST_F(OTRgAsmVNTest, RenamingPairsRegisterParts) {
    constexpr uint32_t L2 = 0x04, H2 = 0x0400, L3 = 0x08;
    struct Case {
        const char* name;
        uint32_t own, son, call;
        bool pattern;
        uint8_t kind;
        std::vector<std::pair<uint8_t, uint8_t>> moves;
        const char* renames;
    } cases[] = {
        {"byte into a whole free ER5 takes its high byte; the next byte its low byte", L3 | H2, 0,
         L3 | H2 | ER(2) | ER(3) | ER(4) | ER(6), false, 0, {}, "0B>15 12>0D"},
        {"a whole register finds only halves free: none", ER(3), 0, ER(2) | ER(3) | R(4) | E(5) | ER(6), false, 0,
         {}, ""},
        {"save group 2-3 pairs ER5 before the smaller R2L", L2 | ER(5), 0, L2 | ER(2) | ER(3) | ER(4) | ER(5), true,
         RG_SAV_STM23, {}, "85>86 45>46 25>26 15>16 0D>0E"},
        {"without a pattern the smaller R2L goes first", L2 | ER(5), 0, L2 | ER(2) | ER(3) | ER(4) | ER(5), false,
         0, {}, "0A>16"},
        {"a pattern move then a renaming move is one move", ER(4), 0, ER(6) | ER(2) | ER(4) | ER(5), true,
         RG_SAV_PUSH, {{4, 6}}, "84>83 44>43 24>23 14>13 0C>0B"},
        {"a pattern move alone keeps the class it has", R(2), 0, ER(2) | ER(3) | ER(4) | ER(5) | ER(6), true,
         RG_SAV_PUSH, {{2, 5}}, "22>25 12>15 0A>0D"},
        {"callees clobber it already: nothing to move", ER(3), ER(3), ER(3), false, 0, {}, ""},
    };
    for (const Case& c : cases) {
        INPUTINF in{};
        in.own[0] = c.own;
        in.son[0] = c.son;
        in.call[0] = c.call;
        RG_NUM num{};
        num.sav_rec_kind = c.kind;
        std::vector<CHREGNO> moves(c.moves.size());
        for (size_t i = 0; i < moves.size(); ++i) {
            moves[i] = {c.moves[i].first, c.moves[i].second, i + 1 < moves.size() ? &moves[i + 1] : nullptr};
        }
        num.chregno = moves.empty() ? nullptr : moves.data();
        REGCHG* list = rg_mk_regchg_vn(in, c.pattern ? &num : nullptr, 0, 0);
        EXPECT_EQ(renameText(list), c.renames) << c.name;
        rg_free_regchg(list);
    }
}

TEST_F(OTRgAsmVNTest, ActionsOnAFunction) {
    enum Action { STARTUP, ASM, OPTIMIZE };
    struct Case {
        const char* name;
        Action action;
        uint32_t group;
        uint16_t optflg;
        uint32_t present, own, son, call;
        bool renewed;
        int16_t ch, old;
        const char* list;
        uint32_t callerGets;
    } cases[] = {
        {"start-up saving nothing is left alone", STARTUP, CPUMOD_VNS6, 1, 0, 0, 0, 0, false, 0, 0, "", 0},
        {"start-up without optimization, Normal mode: the old size has the frame pointer", STARTUP, CPUMOD_VN3, 0,
         R(3), 0, 0, 0, true, -2, -4, "", 0},
        {"start-up without optimization, Advanced mode", STARTUP, CPUMOD_VNS6 | 0x100, 0, ER(3), 0, 0, 0, true, -4,
         -8, "", 0},
        {"unknown callers, same set: list given up", ASM, CPUMOD_VN3H, 1, R(3), R(3), 0, 0, false, 0, 0, "", 0},
        {"unknown callers keep ER0 they saved", ASM, CPUMOD_VN3H, 1, ER(0) | R(4) | R(5), R(4), 0, 0, true, -2, -8,
         "01006DF0/01006D70 6DF4/6D74", 0},
        {"callers known and not needing R5: handed to the callers", OPTIMIZE, CPUMOD_VN3H, 1, R(5), R(5), 0, 0,
         true, -2, -2, "", R(5)},
        {"callers needing R4: moved to the free R2", OPTIMIZE, CPUMOD_VN3H, 1, R(4) | R(5), R(4) | R(5), 0, R(4),
         true, -4, -4, "", R(2) | R(5)},
        {"callers needing R4, nothing free: still saved", OPTIMIZE, CPUMOD_VN3H, 1, R(4) | R(5), R(4) | R(5),
         ER(2) | ER(3) | ER(6) | E(4) | E(5), R(4), true, -2, -4, "6DF4/6D74",
         ER(2) | ER(3) | ER(6) | E(4) | E(5) | R(5)},
    };
    for (const Case& c : cases) {
        REGINF caller{};
        FATHFUNC link{};
        link.fath_reginfp = &caller;
        REGINF f{};
        f.reg_fathctp = &link;
        f.reg_svrc_reg[0] = c.present;
        INPUTINF in{};
        in.own[0] = c.own;
        in.son[0] = c.son;
        in.call[0] = c.call;
        RGFunctionVN facts;
        facts.group = c.group;
        facts.optflg = c.optflg;
        RG_SVRCOB first{};
        if (c.action == STARTUP) rg_startup_vn(&f, &first, facts);
        else if (c.action == ASM) rg_asm_vn(&f, in, &first, facts);
        else rg_optimize_vn(&f, in, &first, facts);
        ASSERT_EQ(f.reg_renewtp != nullptr, c.renewed) << c.name;
        if (f.reg_renewtp) {
            EXPECT_EQ(f.reg_renewtp->ch_regsz, c.ch) << c.name;
            EXPECT_EQ(f.reg_renewtp->old_regsz, c.old) << c.name;
        }
        EXPECT_EQ(listText(&first), c.list) << c.name;
        EXPECT_EQ(caller.reg_son_usereg[0], c.callerGets) << c.name;
        rg_free_svrcob(&first);
        rg_free_regchg(f.reg_regchgp);
        std::free(f.reg_renewtp);
    }
}

// A register part a unit of the link binds, which the function saves now
// because its own unit does not bind it, stays saved whatever the action.
TEST_F(OTRgAsmVNTest, ClaimedPartsTheFunctionSavesStaySaved) {
    for (bool optimize : {false, true}) {
        REGINF caller{};
        FATHFUNC link{};
        link.fath_reginfp = &caller;
        REGINF f{};
        f.reg_fathctp = &link;
        f.reg_svrc_reg[0] = R(4) | R(5);
        INPUTINF in{};
        in.own[0] = R(5);  // the decision words hold no claimed part
        in.son[0] = optimize ? R(4) : 0;
        RGFunctionVN facts;
        facts.group = CPUMOD_VN3H;
        facts.optflg = 1;
        const uint8_t globals[] = {0x24};  // R4
        facts.claimed = rg_claimed_vn(globals, 1);
        EXPECT_EQ(facts.claimed, R(4));
        RG_SVRCOB first{};
        if (optimize) {
            rg_optimize_vn(&f, in, &first, facts);
            ASSERT_NE(f.reg_renewtp, nullptr);
            EXPECT_EQ(listText(&first), "6DF4/6D74");
            EXPECT_EQ(caller.reg_son_usereg[0], R(5));
        } else {
            rg_asm_vn(&f, in, &first, facts);
            EXPECT_EQ(f.reg_renewtp, nullptr);  // R4 and R5, as loaded
        }
        rg_free_svrcob(&first);
        rg_free_regchg(f.reg_regchgp);
        std::free(f.reg_renewtp);
    }
}

// A decoded instruction of two operands {kind, register byte, value}.
struct Decoded {
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    Decoded(uint16_t k0, uint8_t r0, uint16_t k1, uint8_t r1, int32_t v0 = 0, int32_t v1 = 0) {
        ea[0].ea_type = k0;
        ea[0].ea_reg = r0;
        ea[0].ea_value = v0;
        ea[1].ea_type = k1;
        ea[1].ea_reg = r1;
        ea[1].ea_value = v1;
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
        t.psd_eacnt = k1 ? 2 : 1;
    }
};

TEST_F(OTRgAsmVNTest, RenamingDecodedOperands) {
    struct Case {
        const char* name;
        uint32_t group;
        std::vector<std::pair<uint8_t, uint8_t>> chain;
        uint16_t k0;
        uint8_t r0;
        uint16_t k1;
        uint8_t r1;
        uint8_t new0, new1;
        uint16_t changed;
        uint8_t before, after;
    } cases[] = {
        {"VN/3H Normal: @R4 becomes @ER5", CPUMOD_VN3H, {{0x24, 0x25}}, 0x02, 0x24, 0x01, 0x20, 0x85, 0x20, 1, 28,
         5},
        {"VN/3H Advanced: @R4 becomes @R5", CPUMOD_VN3H | 0x100, {{0x24, 0x25}}, 0x02, 0x24, 0x01, 0x20, 0x25,
         0x20, 1, 28, 29},
        {"VN/3 byte halves report 8+n and 16+n", CPUMOD_VN3, {{0x0B, 0x15}}, 0x01, 0x0B, 0, 0, 0x15, 0, 1, 11, 21},
        {"VN/3 a whole 16-bit register reports its number", CPUMOD_VN3, {{0x22, 0x26}}, 0x01, 0x22, 0, 0, 0x26, 0,
         1, 2, 6},
        {"a swap changes each operand once", CPUMOD_VNS6, {{0x24, 0x25}, {0x25, 0x24}}, 0x01, 0x24, 0x01, 0x25,
         0x25, 0x24, 1, 29, 28},
        {"an immediate is no register", CPUMOD_VNS6, {{0x24, 0x25}}, 0x10, 0x24, 0, 0, 0x24, 0, 0, 0, 0},
        {"VNQ: kind 2 names no register", CPUMOD_VNQ, {{0x24, 0x25}}, 2, 0x24, 1, 0x24, 0x24, 0x25, 1, 28, 29},
        {"VNQ Normal: an address register becomes whole", CPUMOD_VNQ, {{0x23, 0x26}}, 8, 0x23, 0, 0, 0x86, 0, 1, 27,
         6},
        {"VNQ Advanced: an address register keeps its width", CPUMOD_VNQ | 0x100, {{0x23, 0x26}}, 8, 0x23, 0, 0,
         0x26, 0, 1, 27, 30},
    };
    for (const Case& c : cases) {
        std::vector<REGCHG> chain(c.chain.size());
        for (size_t i = 0; i < chain.size(); ++i)
            chain[i] = {c.chain[i].first, c.chain[i].second, i + 1 < chain.size() ? &chain[i + 1] : nullptr};
        Decoded d(c.k0, c.r0, c.k1, c.r1);
        uint8_t before = 0, after = 0;
        EXPECT_EQ(rg_ch_regname_vn(chain.data(), &d.t, c.group, &before, &after), c.changed) << c.name;
        EXPECT_EQ(d.ea[0].ea_reg, c.new0) << c.name;
        EXPECT_EQ(d.ea[1].ea_reg, c.new1) << c.name;
        EXPECT_EQ(before, c.before) << c.name;
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST_F(OTRgAsmVNTest, StackDisplacementsFollowTheSaveArea) {
    // Without optimization the frame pointer side sees the opposite change.
    EXPECT_EQ(rg_stack_delta_vn(-4, 0), 4);
    EXPECT_EQ(rg_stack_delta_vn(-4, 1), -4);
    struct Case {
        const char* name;
        uint32_t group;
        uint8_t eainf;
        uint16_t k0, k1;
        int32_t new0, new1;
        uint16_t changed;
    } cases[] = {
        {"VN first @(d,Rn)", CPUMOD_VNS6, 0, 0x80, 0x80, 14, 20, 1},
        {"VN second @(d,Rn)", CPUMOD_VNS6, 0, 0x01, 0x80, 10, 24, 1},
        {"VN immediate", CPUMOD_VNS6, 0, 0x10, 0x01, 14, 20, 1},
        {"VN no displacement", CPUMOD_VNS6, 0, 0x01, 0x01, 10, 20, 0},
        {"VNQ first only, though the second has one", CPUMOD_VNQ, 1, 8, 8, 14, 20, 1},
        {"VNQ both", CPUMOD_VNQ, 3, 8, 9, 14, 24, 1},
        {"VNQ second only", CPUMOD_VNQ, 2, 8, 9, 10, 24, 1},
        {"VNQ kind 24 keeps it in the second record", CPUMOD_VNQ, 2, 24, 1, 10, 24, 1},
        {"VNQ a register operand", CPUMOD_VNQ, 3, 1, 1, 10, 20, 0},
    };
    for (const Case& c : cases) {
        Decoded d(c.k0, 0x27, c.k1, 0x20, 10, 20);
        EXPECT_EQ(rg_chsprel_operands_vn(&d.t, c.group, c.eainf, 4), c.changed) << c.name;
        EXPECT_EQ(d.ea[0].ea_value, c.new0) << c.name;
        EXPECT_EQ(d.ea[1].ea_value, c.new1) << c.name;
    }
}

}  // namespace
