// The VN branch decisions: the PC offset of each kind, the shorter and the
// longer form of every kind as a table, then, on a placed unit, what the
// length check decides for a branch, how the target's reference and call
// counts follow, and the records the candidate search passes over.
#include <gtest/gtest.h>

#include "OT/cf_main_vn.h"
#include "OT/in_cainf_vn.h"
#include "OT/oc_records.h"
#include "OT/oc_reltbl.h"
#include "OT/tests/ot_udlink_fixture.h"

namespace {

// Kind words: BRA d:8 and d:16, Bcc (condition c), BSR, JSR/JMP @aa:24 and
// @aa:32, BRA/S and the bit tests, all with a relocated target.
constexpr uint32_t REL = 0x200, S8 = 0x100;
constexpr uint32_t BRA8 = REL | S8, BRA16 = REL, BSR8 = REL | S8 | 0x10, BSR16 = REL | 0x10;
constexpr uint32_t JSR24 = REL | 0x20, JSR32 = REL | 0x4020, JMP24 = REL | 0x40, JMP32 = REL | 0x4040;
constexpr uint32_t BRAS = REL | S8 | 0x400;
constexpr uint32_t BEQ8 = BRA8 | 7, BEQ16 = BRA16 | 7, BF8 = BRA8 | 1;
constexpr uint32_t BRABC = 0x800, BRABS = 0xC00, BSRBC = 0x1010, BSRBS = 0x1410, AT_REG = 0x8000;
constexpr uint32_t SIZE(uint32_t n) { return n << 16; }

class OTCFVNKind : public RBTest {
protected:
    void TearDown() override {
        cf_clear_state();
        RBTest::TearDown();
    }
};

TEST_F(OTCFVNKind, ThePcOffsetOfEachKind) {
    struct Case {
        uint32_t kind, adjust;
    } cases[] = {
        {BRA8, 2},  {BSR8, 2}, {BRA16, 4}, {JSR24, 4}, {JMP32, 6}, {BRAS, 2},
        {REL | S8 | BRABC | AT_REG, 4}, {REL | S8 | BRABS | SIZE(1), 6}, {REL | BRABC | SIZE(2), 8},
        {REL | BSRBS | SIZE(3), 10},
    };
    for (const Case& c : cases) EXPECT_EQ(cf_pcAdjust(c.kind), c.adjust) << std::hex << c.kind;
}

struct KindCase {
    const char* name;
    uint32_t cpu;
    uint16_t speed;
    uint32_t kind;
    int32_t d;
    uint16_t id;
    uint32_t newKind;
};

TEST_F(OTCFVNKind, ShorterForms) {
    const KindCase cases[] = {
        {"BRA d:16 at 126 becomes BRA d:8", 0, 0, BRA16, 126, 6, BRA8},
        {"BRA d:16 at 127 stays", 0, 0, BRA16, 127, 0, BRA16},
        {"BRA d:16 back to -128", 0, 0, BRA16, -128, 6, BRA8},
        {"Bcc d:16 becomes Bcc d:8", 0, 0, BEQ16, 50, 7, BEQ8},
        {"BSR d:16 becomes BSR d:8", 0, 0, BSR16, -100, 5, BSR8},
        {"JSR @aa:24 becomes BSR d:8", 0, 0, JSR24, -128, 1, BSR8},
        {"JSR @aa:24 on a short-only model", 1, 0, JSR24, 8, 8, BSR8},
        {"JSR @aa:24 out of 8 bits stays", 0, 0, JSR24, 130, 0, JSR24},
        {"JMP @aa:24 becomes BRA d:8", 0, 0, JMP24, 4, 3, BRA8},
        {"JMP @aa:24 on a short-only model", 2, 0, JMP24, 4, 9, BRA8},
        {"JSR @aa:32 near becomes BSR d:8", 0x400, 0, JSR32, 10, 12, BSR8},
        {"JSR @aa:32 becomes BSR d:16", 0x400, 0, JSR32, 1000, 13, BSR16},
        {"JSR @aa:32 with speed stays", 0x400, 1, JSR32, 1000, 0, JSR32},
        {"JSR @aa:32 out of 16 bits stays", 0x400, 0, JSR32, 40000, 0, JSR32},
        {"JMP @aa:32 near becomes BRA d:8", 0x400, 0, JMP32, 100, 15, BRA8},
        {"JMP @aa:32 at 200 becomes BRA d:16", 0x400, 0, JMP32, 200, 16, BRA16},
        {"JMP @aa:32 at 200 with speed stays", 0x400, 1, JMP32, 200, 0, JMP32},
        {"a short branch has nothing shorter", 0, 0, BSR8, 0, 0, BSR8},
        {"BRA/S is left", 0, 0, BRAS, 0, 0, BRAS},
        {"a bit test is left", 0, 0, REL | BRABC | SIZE(1), 2, 0, REL | BRABC | SIZE(1)},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        cf_state().savedCpuKind = c.cpu;
        cf_state().speedSelected = c.speed;
        OFFINF_VN r{};
        r.off_bra_kind = c.kind;
        uint32_t kind = 0;
        int32_t d = 0;
        EXPECT_EQ(cf_kindchk_prs(&r, c.d, kind, d), c.id);
        EXPECT_EQ(kind, c.newKind) << std::hex << kind;
        EXPECT_EQ(d, c.d);
    }
}

TEST_F(OTCFVNKind, LongerForms) {
    const KindCase cases[] = {
        {"Bcc d:8 needing 16 bits becomes Bcc d:16", 0, 0, BEQ8, 200, 7, BEQ16},
        {"Bcc d:8 on a short-only model is inverted", 1, 0, BEQ8, 200, 11, BRA8 | 6},
        {"Bcc d:8 beyond 16 bits is inverted", 0, 0, BEQ8, 40000, 11, BRA8 | 6},
        {"Bcc d:8 beyond 16 bits, 32-bit model", 0x400, 0, BEQ8, 40000, 16, BRA8 | 6},
        {"Bcc d:8 beyond 16 bits, short-only model", 1, 0, BEQ8, 40000, 0, BEQ8},
        {"BF d:8 inverts to BRA d:8", 0, 0, BF8, 40000, 11, BRA8},
        {"Bcc d:8 within reach", 0, 0, BEQ8, 126, 0, BEQ8},
        {"Bcc d:16 beyond 16 bits", 0, 0, BEQ16, 40000, 10, BRA8 | 6},
        {"Bcc d:16 beyond 16 bits, 32-bit model", 0x400, 0, BEQ16, 40000, 17, BRA8 | 6},
        {"Bcc d:16 on a short-only model", 1, 0, BEQ16, 40000, 0, BEQ16},
        {"Bcc d:16 within reach", 0, 0, BEQ16, 32766, 0, BEQ16},
        {"BRA d:8 becomes BRA d:16", 0, 0, BRA8, 200, 4, BRA16},
        {"BRA d:8 becomes JMP on a short-only model", 1, 0, BRA8, 200, 9, JMP24},
        {"BRA d:8 beyond 16 bits becomes JMP", 0, 0, BRA8, 40000, 5, JMP24},
        {"BRA d:8 beyond 16 bits, 32-bit model", 0x400, 0, BRA8, 40000, 14, JMP32},
        {"BRA d:8 beyond 16 bits, short-only model", 2, 0, BRA8, 40000, 0, BRA8},
        {"BRA d:16 beyond 16 bits", 0, 0, BRA16, 32767, 6, JMP24},
        {"BRA d:16 beyond 16 bits, 32-bit model", 0x400, 0, BRA16, -32769, 15, JMP32},
        {"BSR d:8 becomes BSR d:16", 0, 0, BSR8, 200, 1, BSR16},
        {"BSR d:8 becomes JSR on a short-only model", 1, 0, BSR8, 200, 8, JSR24},
        {"BSR d:8 beyond 16 bits becomes JSR", 0, 0, BSR8, 40000, 2, JSR24},
        {"BSR d:8 beyond 16 bits, 32-bit model", 0x400, 0, BSR8, 40000, 12, JSR32},
        {"BSR d:8 beyond 16 bits, short-only model", 1, 0, BSR8, 40000, 0, BSR8},
        {"BSR d:16 beyond 16 bits", 0, 0, BSR16, 40000, 3, JSR24},
        {"BSR d:16 beyond 16 bits, 32-bit model", 0x400, 0, BSR16, 40000, 13, JSR32},
        {"BRA/S within 8 bits", 0, 0, BRAS, 126, 0, BRAS},
        {"BRA/S becomes BRA d:16", 0, 0, BRAS, 200, 18, BRA16},
        {"BRA/S becomes JMP", 0, 0, BRAS, 40000, 19, JMP24},
        {"BRA/S becomes JMP, 32-bit model", 0x400, 0, BRAS, 40000, 20, JMP32},
        {"BRA/BC d:8 @ERd becomes d:16", 0, 0, REL | S8 | BRABC | AT_REG, 200, 21,
         REL | BRABC | AT_REG | SIZE(1)},
        {"BRA/BS d:8 @aa:16 beyond 16 bits is BRA/BC d:8", 0, 0, REL | S8 | BRABS | SIZE(1), 40000, 35,
         REL | S8 | BRABC | SIZE(1)},
        {"BRA/BC d:16 @aa:32 beyond 16 bits is BRA/BS d:8", 0, 0, REL | BRABC | SIZE(3), 40000, 40,
         REL | S8 | BRABS | SIZE(2)},
        {"BRA/BC d:16 within reach", 0, 0, REL | BRABC | SIZE(3), 32766, 0, REL | BRABC | SIZE(3)},
        {"BSR/BS d:16 @aa:8 beyond 16 bits is BRA/BC d:8", 0, 0, REL | BSRBS | SIZE(1), 40000, 50,
         REL | S8 | BRABC},
        {"BSR/BC d:16 @ERd beyond 16 bits is BRA/BS d:8", 0, 0, REL | BSRBC | AT_REG | SIZE(1), -40000, 45,
         REL | S8 | BRABS | AT_REG},
        {"JSR @aa:32 has nothing longer", 0x400, 0, JSR32, 0x7FFFFFFF, 0, JSR32},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        cf_state().savedCpuKind = c.cpu;
        OFFINF_VN r{};
        r.off_bra_kind = c.kind;
        uint32_t kind = 0;
        int32_t d = 0;
        EXPECT_EQ(cf_kindchk_exp(&r, c.d, kind, d), c.id);
        EXPECT_EQ(kind, c.newKind) << std::hex << kind;
        EXPECT_EQ(d, c.d);
    }
    OFFINF_VN shortCall{};
    shortCall.off_bra_kind = REL | S8 | BSRBC;
    uint32_t kind = 0;
    int32_t d = 0;
    auto bad = runCaptured([&] { cf_kindchk_exp(&shortCall, 40000, kind, d); });
    EXPECT_TRUE(bad.second);
    EXPECT_NE(bad.first.find("(8770)"), std::string::npos) << bad.first;
    auto none = runCaptured([&] { cf_kindchk_exp(nullptr, 0, kind, d); });
    EXPECT_NE(none.first.find("(8700)"), std::string::npos) << none.first;
}

// The unit of the update-frame tests with VN records: functions A, B and C
// at 0x10, 0x20 and 0x30 of section P (0x1000); a second piece Q of P at
// 0x1100 holds D; E is an absolute symbol.  The branch lies in A at 0x14.
class OTCFVNTest : public OTUdTreeLinkTest {
protected:
    enum { D = 3, E = 4 };
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        freeChain();
        filePos = model.m_objectFiles.m_files.addTail(file.get());
        sub->m_module = modulePos;
        mdl.mdl_inf = MDL_IOPINC | OBJ_C;
        oc_setMdlOpt(file.get(), &mdl);
        record.sub_opt_inf = SUBINF_COMPILER;
        OBSectionInfo info;
        info.m_size = 0x40;
        otherPos = model.m_pieces.create(info);
        OBSectionSub* other = OBSectionSubList::at(otherPos);
        other->m_owner = section.get();
        other->m_address = 0x100;
        for (int k : {D, E}) {
            OBSymbol& s = extra[k - D];
            s.m_info = 0x12;
            s.m_sectionIndex = k == D ? 1 : 0xFFF1;
            s.m_value = k == D ? 0 : 0x1020;
            s.m_size = 0x10;
            s.m_piece = k == D ? otherPos : nullptr;
            s.m_module = modulePos;
            extraPos[k - D] = symbols.addTail(&s);
            extraOpt[k - D].sym_opt_attr = SYM_FUNCTION;
            extraOpt[k - D].persymp = &extraFn[k - D];
            oc_symOptOf(&s) = &extraOpt[k - D];
        }
        for (int k = 0; k < 3; ++k) {
            opt[k].ref_cnt = 5;
            fn[k].call_cnt = 3;
        }
        cf_clear_state();
    }
    void TearDown() override {
        for (OBSymbol& s : extra) oc_symOptOf(&s) = nullptr;
        record.sub_opt_offinftopp = nullptr;
        oc_setMdlOpt(file.get(), nullptr);
        model.m_objectFiles.m_files.removeAt(filePos);
        sub->m_module = nullptr;
        cf_clear_state();
        OTUdTreeLinkTest::TearDown();
    }
    CMPosition symbolPos(int k) { return k < 3 ? pos[k] : extraPos[k - D]; }
    // A branch of a kind at an object-piece offset, aimed at a symbol plus
    // an addend.
    OFFINF_VN branch(uint32_t kind, int target, int32_t addend, uint32_t at = 0x04) {
        OFFINF_VN r{};
        r.objfil_posp = &unitNode;
        r.obsecsub_posp = record.sub_opt_obobsub_posp;
        r.secsub_posp = subPos;
        r.secoffset = at;
        r.off_bra_kind = r.off_bra_kindc = kind;
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = target < 0 ? nullptr : symbolPos(target);
        t.m_addend = addend;
        r.reltblp_posp = oc_make_reltbl_in(relocations, modulePos, subPos, 0x10 + at + 1, &t, 1, 0);
        return r;
    }

public:
    // What the table cases change.
    using OTUdTreeLinkTest::opt;
    using OTUdTreeLinkTest::sym;
    MDL_OPT mdl{};

protected:
    CMPosition filePos = nullptr, otherPos = nullptr;
    OBSymbol extra[2];
    CMPosition extraPos[2] = {};
    SYM_OPT extraOpt[2] = {};
    PFUNC_OPT extraFn[2] = {};
};

TEST_F(OTCFVNTest, TheChangeOfABranchAndTheCountsOfItsTarget) {
    // The branch is at 0x1014; B is at 0x1020, C at 0x1030, D at 0x1100.
    struct Case {
        const char* name;
        uint32_t cpu;
        uint32_t kind;
        int target;
        int32_t addend;
        int32_t d;
        uint16_t change;
        uint32_t id, newKind;
        int refDelta, callDelta;
    } cases[] = {
        {"BRA to the next instruction goes", 0, BRA8, 1, -0xA, 0, CF_CHG_DELETE, 0, BRA8, -1, 0},
        {"Bcc to the next instruction goes, calls kept", 0, BEQ8, 1, -0xA, 0, CF_CHG_DELETE, 0, BEQ8, -1, 0},
        {"JMP to the next instruction goes with its call", 0, JMP24, 1, -8, 0, CF_CHG_DELETE, 0, JMP24, -1, -1},
        {"BSR to the next instruction stays", 0, BSR8, 1, -0xA, 0, CF_CHG_NONE, 0, BSR8, 0, 0},
        {"JSR to the next instruction is kept as a BSR", 0, JSR24, 1, -8, 0, CF_CHG_SHORTEN, 1, BSR8, 0, -1},
        {"JSR near becomes BSR, one absolute call less", 0, JSR24, 1, 0, 8, CF_CHG_SHORTEN, 1, BSR8, 0, -1},
        {"BSR d:16 near becomes BSR d:8, calls kept", 0, BSR16, 1, 0, 8, CF_CHG_SHORTEN, 5, BSR8, 0, 0},
        {"Bcc d:16 at 126 in its own piece", 0, BEQ16, 1, 118, 126, CF_CHG_SHORTEN, 7, BEQ8, 0, 0},
        {"Bcc d:16 at 125 to another piece", 0, BEQ16, D, -107, 125, CF_CHG_SHORTEN, 7, BEQ8, 0, 0},
        {"Bcc d:16 at 126 to another piece keeps its margin", 0, BEQ16, D, -106, 126, CF_CHG_NONE, 0, BEQ16, 0, 0},
        {"JSR to an absolute target stays", 0, JSR24, E, 0, 8, CF_CHG_NONE, 0, JSR24, 0, 0},
        {"BSR d:8 out of reach becomes BSR d:16", 0, BSR8, 2, 200, 226, CF_CHG_EXPAND, 1, BSR16, 0, 0},
        {"BSR d:8 out of reach becomes JSR", 1, BSR8, 2, 200, 226, CF_CHG_EXPAND, 8, JSR24, 0, +1},
        {"Bcc d:8 out of reach becomes Bcc d:16", 0, BEQ8, 2, 200, 226, CF_CHG_EXPAND, 7, BEQ16, 0, 0},
        {"BRA d:8 beyond 16 bits becomes JMP", 0, BRA8, 2, 40000, 40026, CF_CHG_EXPAND, 5, JMP24, 0, +1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cf_state().savedCpuKind = c.cpu;
        SYM_OPT& o = c.target < 3 ? opt[c.target] : extraOpt[c.target - D];
        PFUNC_OPT& f = c.target < 3 ? fn[c.target] : extraFn[c.target - D];
        o.ref_cnt = 5;
        f.call_cnt = 3;
        OFFINF_VN r = branch(c.kind, c.target, c.addend);
        int32_t d = 0;
        uint32_t target = 0;
        ASSERT_EQ(cf_brlen(&r, d, target), 0);
        EXPECT_EQ(d, c.d);
        uint32_t id = 99, kind = 0;
        int32_t nd = 0;
        EXPECT_EQ(cf_lenchk(&r, d, target, id, kind, nd), c.change);
        if (c.change != CF_CHG_NONE) {
            EXPECT_EQ(id, c.id);
            EXPECT_EQ(kind, c.newKind) << std::hex << kind;
        }
        EXPECT_EQ(static_cast<int>(o.ref_cnt) - 5, c.refDelta);
        EXPECT_EQ(static_cast<int>(f.call_cnt) - 3, c.callDelta);
        EXPECT_EQ((r.off_inf & OFFVN_OFF_DEL_ON) != 0, c.change == CF_CHG_DELETE);
    }
    // Counts at zero stay at zero.
    opt[1].ref_cnt = 0;
    fn[1].call_cnt = 0;
    OFFINF_VN jump = branch(JMP24, 1, -8);
    uint32_t id = 0, kind = 0;
    int32_t nd = 0;
    EXPECT_EQ(cf_lenchk(&jump, 0, 0x1020, id, kind, nd), CF_CHG_DELETE);
    EXPECT_EQ(opt[1].ref_cnt, 0u);
    EXPECT_EQ(fn[1].call_cnt, 0u);
}

TEST_F(OTCFVNTest, AnAbsoluteJumpWidensOnlyAboveTheSixteenMegabytes) {
    uint32_t kind = 0;
    int32_t d = 0;
    OFFINF_VN call = branch(JSR24, 1, 0);
    EXPECT_EQ(cf_kindchk_exp(&call, 0x7FFFFF, kind, d), 0);
    section->m_address = 0x1000000;
    EXPECT_EQ(cf_kindchk_exp(&call, 8, kind, d), 53);
    EXPECT_EQ(kind, JSR32);
    OFFINF_VN jump = branch(JMP24, 1, 0);
    EXPECT_EQ(cf_kindchk_exp(&jump, 8, kind, d), 54);
    EXPECT_EQ(kind, JMP32);
}

TEST_F(OTCFVNTest, BranchesThatMayNotChangeAndDamagedRecords) {
    struct Case {
        const char* name;
        void (*change)(OTCFVNTest&, OFFINF_VN&);
        const char* fault;  // null: no fault
        uint16_t result;    // 1: the branch may not change
    } cases[] = {
        {"a branch that may change", [](OTCFVNTest&, OFFINF_VN&) {}, nullptr, 0},
        {"its function forbids branch changes",
         [](OTCFVNTest& t, OFFINF_VN&) { t.opt[0].sym_opt_forbid = SYM_BRA_FORBID; }, nullptr, 1},
        {"its target forbids branch changes",
         [](OTCFVNTest& t, OFFINF_VN&) { t.opt[1].sym_opt_forbid = SYM_BRA_FORBID; }, nullptr, 1},
        {"assembler code outside any function",
         [](OTCFVNTest& t, OFFINF_VN&) {
             t.sym[0].m_size = 2;
             t.mdl.mdl_inf = MDL_IOPINC;
         },
         nullptr, 0},
        {"compiler code outside any function", [](OTCFVNTest& t, OFFINF_VN&) { t.sym[0].m_size = 2; },
         "Not Found Base Symbol", 1},
        {"no relocated target", [](OTCFVNTest&, OFFINF_VN& r) { r.off_bra_kind &= ~REL; },
         "off_reltbl_posp Non Relocation", 1},
        {"a label-to-label relocation", [](OTCFVNTest&, OFFINF_VN& r) { r.off_inf |= OFFVN_DBL_LABEL; },
         "Not support Label-Label rerocation.", 1},
        {"no relocation", [](OTCFVNTest&, OFFINF_VN& r) { r.reltblp_posp = 0; }, "Illegal Parameter(rel_pos NULL)",
         1},
        {"an undefined target without definition", [](OTCFVNTest& t, OFFINF_VN&) { t.sym[1].m_sectionIndex = 0; },
         "(8878)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OFFINF_VN r = branch(BRA8, 1, 0);
        OBSymbol kept = sym[0], keptTarget = sym[1];
        SYM_OPT keptOpt = opt[0], keptTargetOpt = opt[1];
        MDL_OPT keptMdl = mdl;
        c.change(*this, r);
        int32_t d = 0;
        uint32_t target = 0;
        auto result = runCaptured([&] { EXPECT_EQ(cf_brlen(&r, d, target), c.result); });
        EXPECT_EQ(result.second, c.fault != nullptr);
        if (c.fault) {
            EXPECT_NE(result.first.find(c.fault), std::string::npos) << result.first;
        }
        sym[0] = kept;
        sym[1] = keptTarget;
        opt[0] = keptOpt;
        opt[1] = keptTargetOpt;
        oc_symOptOf(&sym[0]) = &opt[0];
        mdl = keptMdl;
    }
    OFFINF_VN noTarget = branch(BRA8, -1, 0);
    int32_t d = 0;
    uint32_t target = 0;
    auto nothing = runCaptured([&] { cf_brlen(&noTarget, d, target); });
    EXPECT_NE(nothing.first.find("Destination symbol Nothing !!"), std::string::npos) << nothing.first;
    uint32_t id = 0, kind = 0;
    int32_t nd = 0;
    OFFINF_VN bare{};
    auto noRel = runCaptured([&] { cf_lenchk(&bare, 0, 0, id, kind, nd); });
    EXPECT_NE(noRel.first.find("Illegal Parameter(off_reltbl_posp NULL)"), std::string::npos) << noRel.first;
    auto null = runCaptured([&] { cf_lenchk(nullptr, 0, 0, id, kind, nd); });
    EXPECT_NE(null.first.find("Illgal Parameter(pOff NULL)"), std::string::npos) << null.first;
}

TEST_F(OTCFVNTest, TheCandidateSearchPassesOverRecordsItMayNotChange) {
    // To the next instruction, each: deleted, data, absolute and register
    // forms are passed over; a BRA d:16 within its reach is no candidate.
    OFFINF_VN rows[] = {
        branch(BRA8, 1, -0xA), branch(BRA8, 1, -0xA), branch(BRA8, 1, -0xA), branch(BRA8, 1, -0xA),
        branch(BRA16, 1, 0x300), branch(BRA8, 1, -0xA),
    };
    rows[0].off_inf = OFFVN_DEL_ON;
    rows[1].off_inf = OFFVN_DATAINCODE;
    rows[2].off_inf = OFFVN_ABS;
    rows[3].off_inf = OFFVN_INDREG;
    for (size_t k = 0; k + 1 < sizeof rows / sizeof rows[0]; ++k) rows[k].nexttblp = &rows[k + 1];
    OTCFOptVN o;
    o.setCursor(&rows[0]);
    EXPECT_EQ(o.findNextCandidate(), &rows[5]);
    EXPECT_EQ(o.changeKind(), CF_CHG_DELETE);
    EXPECT_EQ(o.target(), 0x1016u);
    EXPECT_EQ(o.findNextCandidate(), nullptr);
    EXPECT_EQ(o.candidate(), nullptr);
    EXPECT_EQ(o.changeKind(), 0);
    for (size_t k = 0; k < 4; ++k) EXPECT_FALSE(rows[k].off_inf & OFFVN_OFF_DEL_ON) << k;
    EXPECT_EQ(opt[1].ref_cnt, 4u);
}

}  // namespace
