// The VN branch decisions: the PC offset of each kind, the shorter and the
// longer form of every kind as a table, then, on a placed unit, what the
// length check decides for a branch, how the target's reference and call
// counts follow, and the records the candidate search passes over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OT/branch/cf_main_vn.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/ot_udphase_vn.h"
#include "OT/update/tests/ot_udlink_fixture.h"

namespace {

// Kind words: BRA d:8 and d:16, Bcc (condition c), BSR, JSR/JMP @aa:24 and
// @aa:32, BRA/S and the bit tests, all with a relocated target.
constexpr uint32_t REL = 0x200, S8 = 0x100;
// The word is read in fields: 0x200 says the target is relocated, 0x100 picks the 8-bit
// displacement, the low four bits hold the condition, and 0x10, 0x20 and 0x40 mark BSR, JSR and
// JMP. Adding 0x4000 to a JSR or JMP makes it the @aa:32 form. BEQ8, for example, is 0x200 + 0x100
// + 7 = 0x307.
constexpr uint32_t BRA8 = REL | S8, BRA16 = REL, BSR8 = REL | S8 | 0x10, BSR16 = REL | 0x10;
constexpr uint32_t JSR24 = REL | 0x20, JSR32 = REL | 0x4020, JMP24 = REL | 0x40, JMP32 = REL | 0x4040;
constexpr uint32_t BRAS = REL | S8 | 0x400;
constexpr uint32_t BEQ8 = BRA8 | 7, BEQ16 = BRA16 | 7, BF8 = BRA8 | 1;
constexpr uint32_t BRABC = 0x800, BRABS = 0xC00, BSRBC = 0x1010, BSRBS = 0x1410, AT_REG = 0x8000;
// The field counts words beyond the shortest bit test, not the operand's width: the instruction is
// 4 + 2n bytes long. A BRA/BS on @aa:16 therefore has SIZE(1) with d:8 (6 bytes) and SIZE(2) with
// d:16 (8 bytes), and widening a bit test must raise the field by one.
constexpr uint32_t SIZE(uint32_t n) { return n << 16; }

class OTCFVNKind : public RBTest {
protected:
    // The cases leave their model and speed settings in the pass context that ot_testPassContext
    // hands out, so the branch state is cleared while the base fixture is still up.
    void TearDown() override {
        cf_clear_state(ot_testPassContext());
        RBTest::TearDown();
    }
};

// The adjustment equals the length of the branch itself, because a displacement counts from the
// instruction behind it. A BRA d:8 at 0x1014 aimed at 0x1020 has 0x1020 - (0x1014 + 2) = 10. A
// BRA/S also gets 2, so its delay slot is not counted.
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

// One row for either direction of the kind check. A row that expects no change has id 0 and
// repeats its own kind as newKind, since the check still writes the kind out in that case.
struct KindCase {
    const char* name;
    // Goes into branch.savedCpuKind. In these tables 1 and 2 are the models without 16-bit
    // displacements, 0x400 is the model with 32-bit absolute jumps, and 0 has d:16 and @aa:24 but
    // no @aa:32.
    uint32_t cpu;
    // Goes into branch.speedSelected and matters for @aa:32 jumps that only a d:16 form could
    // replace: JSR @aa:32 at 1000 becomes BSR d:16 without speed and is kept with it. The
    // longer-form loop does not set it.
    uint16_t speed;
    uint32_t kind;
    int32_t d;
    // The ids of shortening and lengthening are separate number ranges that overlap: 6 is BRA d:16
    // to d:8 in the first table and BRA d:16 to JMP in the second. An id means something only
    // together with its mode.
    uint16_t id;
    uint32_t newKind;
};

// The 8-bit limit is -128 to 126, not 127, so 126 shortens and 127 does not. The same limit holds
// for absolute forms, whose displacement is measured from their own end: JSR @aa:24 at -128
// becomes BSR d:8 and at 130 stays.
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
        ot_testPassContext().branch.savedCpuKind = c.cpu;
        ot_testPassContext().branch.speedSelected = c.speed;
        // Only the kind word is filled in. The shortening decision is thus shown to need nothing
        // but kind, displacement, model and speed: no symbol, relocation or placed section stands
        // behind this record.
        OFFINF_VN r{};
        r.off_bra_kind = c.kind;
        uint32_t kind = 0;
        int32_t d = 0;
        EXPECT_EQ(cf_kindchk_prs(ot_testPassContext(), &r, c.d, kind, d), c.id);
        EXPECT_EQ(kind, c.newKind) << std::hex << kind;
        // The displacement comes back as it went in, even when the form changes length. For a
        // forward branch this is exact: when a 4-byte form shrinks to 2 bytes, the branch's end
        // and the target behind it both move down by 2, and their distance stays.
        EXPECT_EQ(d, c.d);
    }
}

// A conditional branch has no absolute form, so out of reach it is turned into the opposite
// condition with d:8, which is to skip a jump placed behind it. The condition flips in its lowest
// bit: BEQ (7) gives 6, and BF (1) gives 0, which is plain BRA. Bit tests flip between BRA/BC and
// BRA/BS in the same way, and a BSR bit test loses its call bit because the jump behind it makes
// the call.
TEST_F(OTCFVNKind, LongerForms) {
    // The 16-bit limit is again even at the top: 32766 is within reach and 32767 is not, while
    // -32769 is the first value out of reach below. A d:16 bit test that is inverted falls back to
    // d:8 and so loses one SIZE step, such as SIZE(3) to SIZE(2).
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
        ot_testPassContext().branch.savedCpuKind = c.cpu;
        OFFINF_VN r{};
        r.off_bra_kind = c.kind;
        uint32_t kind = 0;
        int32_t d = 0;
        EXPECT_EQ(cf_kindchk_exp(ot_testPassContext(), &r, c.d, kind, d), c.id);
        EXPECT_EQ(kind, c.newKind) << std::hex << kind;
        EXPECT_EQ(d, c.d);
    }
    // A BSR bit test occurs in the tables only with d:16, so a d:8 one that is out of reach
    // matches no rule and must raise a fault rather than return id 0. runCaptured gives the
    // captured text first and whether a fault was raised second.
    OFFINF_VN shortCall{};
    shortCall.off_bra_kind = REL | S8 | BSRBC;
    uint32_t kind = 0;
    int32_t d = 0;
    auto bad = runCaptured([&] { cf_kindchk_exp(ot_testPassContext(), &shortCall, 40000, kind, d); });
    EXPECT_TRUE(bad.second);
    EXPECT_NE(bad.first.find("(8770)"), std::string::npos) << bad.first;
    auto none = runCaptured([&] { cf_kindchk_exp(ot_testPassContext(), nullptr, 0, kind, d); });
    EXPECT_NE(none.first.find("(8700)"), std::string::npos) << none.first;
}

// The unit of the update-frame tests with VN records: functions A, B and C
// at 0x10, 0x20 and 0x30 of section P (0x1000); a second piece Q of P at
// 0x1100 holds D; E is an absolute symbol.  The branch lies in A at 0x14.
class OTCFVNTest : public OTUdTreeLinkTest {
protected:
    // The numbers carry on from A, B and C (0 to 2), so a single index selects a target. Indexes
    // below 3 go to the base fixture's arrays, the others to the extra arrays at k - D.
    enum { D = 3, E = 4 };
    // The base fixture has to be linked first, because its file, section and piece are extended
    // here. The list entries and option slots set up below point at members of this fixture, so
    // TearDown must detach them again.
    void SetUp() override {
        OTUdTreeLinkTest::SetUp();
        freeChain();
        filePos = model.m_objectFiles.m_files.addTail(file.get());
        sub->m_module = modulePos;
        // The module counts as compiled C code. That decides how strict the checks are: a branch
        // outside any function is a fault here and is accepted once OBJ_C is taken away.
        mdl.mdl_inf = MDL_IOPINC | OBJ_C;
        oc_setMdlOpt(file.get(), &mdl);
        record.sub_opt_inf = SUBINF_COMPILER;
        OBSectionInfo info;
        info.m_size = 0x40;
        otherPos = model.m_pieces.create(info);
        OBSectionSub* other = OBSectionSubList::at(otherPos);
        other->m_owner = section.get();
        // The piece address is relative to the section, so D ends up at 0x1000 + 0x100 = 0x1100.
        // Tests that need a far target raise only this value, and D moves with the piece.
        other->m_address = 0x100;
        for (int k : {D, E}) {
            OBSymbol& s = extra[k - D];
            s.m_info = 0x12;
            s.m_sectionIndex = k == D ? 1 : 0xFFF1;
            // D's value is an offset within its piece, while E has no piece and its value is the
            // final address. E lies at the same 0x1020 as B, so a different decision for the two
            // can only come from E being absolute.
            s.m_value = k == D ? 0 : 0x1020;
            s.m_size = 0x10;
            s.m_piece = k == D ? otherPos : nullptr;
            s.m_module = modulePos;
            extraPos[k - D] = symbols.addTail(&s);
            extraOpt[k - D].sym_opt_attr = SYM_FUNCTION;
            extraOpt[k - D].persymp = &extraFn[k - D];
            oc_symOptOf(&s) = &extraOpt[k - D];
        }
        // Starting above zero lets a test see counts go down as well as up. The counts of D and E
        // are not set here and start at zero.
        for (int k = 0; k < 3; ++k) {
            opt[k].ref_cnt = 5;
            fn[k].call_cnt = 3;
        }
        cf_clear_state(ot_testPassContext());
    }
    // The symbols, the record and the module must let go of the fixture's own objects before the
    // base fixture takes the model down. The file is only taken out of the list here; it is still
    // held by the fixture's file pointer.
    void TearDown() override {
        for (OBSymbol& s : extra) oc_symOptOf(&s) = nullptr;
        record.sub_opt_offinftopp = nullptr;
        oc_setMdlOpt(file.get(), nullptr);
        model.m_objectFiles.m_files.removeAt(filePos);
        sub->m_module = nullptr;
        cf_clear_state(ot_testPassContext());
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
        // Both kind fields start out equal. Tests of the change records then overwrite
        // off_bra_kind alone, so that off_bra_kindc still tells which form the bytes in the object
        // have.
        r.off_bra_kind = r.off_bra_kindc = kind;
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = target < 0 ? nullptr : symbolPos(target);
        t.m_addend = addend;
        // The relocation is placed one byte behind the opcode whatever the kind, at 0x15 for the
        // default offset. That is the operand field of d:8 and @aa:24 forms; for the others
        // cf_relrawchg moves it when the form is settled.
        r.reltblp_posp = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x10 + at + 1, &t, 1, 0);
        return r;
    }

public:
    // What the table cases change.
    using OTUdTreeLinkTest::opt;
    using OTUdTreeLinkTest::sym;
    // Public, together with opt and sym, because the table lambdas receive an OTCFVNTest
    // reference. A TEST_F body is a class derived from the fixture, and C++ does not let it reach
    // protected members through a reference to the base type.
    MDL_OPT mdl{};

protected:
    CMPosition filePos = nullptr, otherPos = nullptr;
    OBSymbol extra[2];
    CMPosition extraPos[2] = {};
    SYM_OPT extraOpt[2] = {};
    PFUNC_OPT extraFn[2] = {};
};

// ref_cnt counts the branches to the target and call_cnt the absolute ones among them. Deleting a
// BRA takes one reference, deleting a JMP takes one of each, JSR to BSR takes a call only, and BSR
// to JSR adds one. Calls to the next instruction are not deleted, since they still have to push a
// return address; a JSR there only shrinks to a BSR.
TEST_F(OTCFVNTest, TheChangeOfABranchAndTheCountsOfItsTarget) {
    // The branch is at 0x1014; B is at 0x1020, C at 0x1030, D at 0x1100.
    struct Case {
        const char* name;
        uint32_t cpu;
        uint32_t kind;
        int target;
        int32_t addend;
        // The expected value follows from address plus addend minus the end of the branch. For B
        // with addend -0xA and a 2-byte BRA it is 0x1016 - 0x1016 = 0; for C with addend 200 it is
        // 0x10F8 - 0x1016 = 226. A target in another piece must stay one step further inside the
        // 8-bit limit: 125 shortens, 126 does not.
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
        ot_testPassContext().branch.savedCpuKind = c.cpu;
        SYM_OPT& o = c.target < 3 ? opt[c.target] : extraOpt[c.target - D];
        PFUNC_OPT& f = c.target < 3 ? fn[c.target] : extraFn[c.target - D];
        // cf_lenchk changes the counts as part of its decision, and most rows share the target B,
        // so both counts are put back before every row to keep the deltas independent.
        o.ref_cnt = 5;
        f.call_cnt = 3;
        OFFINF_VN r = branch(c.kind, c.target, c.addend);
        int32_t d = 0;
        uint32_t target = 0;
        // The length must be found first, since its displacement and target are the input of
        // cf_lenchk. Result 0 means that the branch may change; for any other result the row has
        // nothing to check, hence the ASSERT.
        ASSERT_EQ(cf_brlen(ot_testPassContext(), &r, d, target), 0);
        EXPECT_EQ(d, c.d);
        uint32_t id = 99, kind = 0;
        int32_t nd = 0;
        EXPECT_EQ(cf_lenchk(ot_testPassContext(), &r, d, target, id, kind, nd), c.change);
        // When nothing changes, the table promises nothing about id and kind, so they are compared
        // only for a real change.
        if (c.change != CF_CHG_NONE) {
            EXPECT_EQ(id, c.id);
            EXPECT_EQ(kind, c.newKind) << std::hex << kind;
        }
        EXPECT_EQ(static_cast<int>(o.ref_cnt) - 5, c.refDelta);
        EXPECT_EQ(static_cast<int>(f.call_cnt) - 3, c.callDelta);
        // The decision only marks the record with OFFVN_OFF_DEL_ON. OFFVN_DEL_ON is set later,
        // when the edit has been filed, so a refused deletion can still be taken back.
        EXPECT_EQ((r.off_inf & OFFVN_OFF_DEL_ON) != 0, c.change == CF_CHG_DELETE);
    }
    // Counts at zero stay at zero.
    opt[1].ref_cnt = 0;
    fn[1].call_cnt = 0;
    // A deleted JMP would take one from both counts, which makes it the row that tests both lower
    // limits at once. The displacement 0 is handed in directly, without cf_brlen.
    OFFINF_VN jump = branch(JMP24, 1, -8);
    uint32_t id = 0, kind = 0;
    int32_t nd = 0;
    EXPECT_EQ(cf_lenchk(ot_testPassContext(), &jump, 0, 0x1020, id, kind, nd), CF_CHG_DELETE);
    EXPECT_EQ(opt[1].ref_cnt, 0u);
    EXPECT_EQ(fn[1].call_cnt, 0u);
}

// For @aa:24 the target's address decides, not the distance. A displacement of 0x7FFFFF changes
// nothing while B is at 0x1020. With the section at 0x1000000, B is at 0x1000020 and no longer
// fits 24 bits, so the jump widens although it is only 8 bytes away.
TEST_F(OTCFVNTest, AnAbsoluteJumpWidensOnlyAboveTheSixteenMegabytes) {
    uint32_t kind = 0;
    int32_t d = 0;
    OFFINF_VN call = branch(JSR24, 1, 0);
    EXPECT_EQ(cf_kindchk_exp(ot_testPassContext(), &call, 0x7FFFFF, kind, d), 0);
    section->m_address = 0x1000000;
    EXPECT_EQ(cf_kindchk_exp(ot_testPassContext(), &call, 8, kind, d), 53);
    EXPECT_EQ(kind, JSR32);
    OFFINF_VN jump = branch(JMP24, 1, 0);
    EXPECT_EQ(cf_kindchk_exp(ot_testPassContext(), &jump, 8, kind, d), 54);
    EXPECT_EQ(kind, JMP32);
}

TEST_F(OTCFVNTest, BranchesThatMayNotChangeAndDamagedRecords) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything; the fixture and the
        // record they damage are passed in.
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
             // A shrinks to 0x1010 up to 0x1012, which leaves the branch at 0x1014 outside any
             // function. Without OBJ_C that is accepted and the branch may change; the row below
             // does the same to compiled code and expects a fault.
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
        // Everything a row may damage is copied first and put back after the check, so one row's
        // damage cannot reach the next. The option slot of A is also set to opt[0] again after the
        // symbol has been assigned.
        OBSymbol kept = sym[0], keptTarget = sym[1];
        SYM_OPT keptOpt = opt[0], keptTargetOpt = opt[1];
        MDL_OPT keptMdl = mdl;
        c.change(*this, r);
        int32_t d = 0;
        uint32_t target = 0;
        auto result = runCaptured([&] { EXPECT_EQ(cf_brlen(ot_testPassContext(), &r, d, target), c.result); });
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
    auto nothing = runCaptured([&] { cf_brlen(ot_testPassContext(), &noTarget, d, target); });
    EXPECT_NE(nothing.first.find("Destination symbol Nothing !!"), std::string::npos) << nothing.first;
    uint32_t id = 0, kind = 0;
    int32_t nd = 0;
    // An all-zero record has no relocation, which cf_lenchk must report by itself: it can be
    // called without cf_brlen before it, as here. The null record below is reported under a
    // message of its own.
    OFFINF_VN bare{};
    auto noRel = runCaptured([&] { cf_lenchk(ot_testPassContext(), &bare, 0, 0, id, kind, nd); });
    EXPECT_NE(noRel.first.find("Illegal Parameter(off_reltbl_posp NULL)"), std::string::npos) << noRel.first;
    auto null = runCaptured([&] { cf_lenchk(ot_testPassContext(), nullptr, 0, 0, id, kind, nd); });
    EXPECT_NE(null.first.find("Illgal Parameter(pOff NULL)"), std::string::npos) << null.first;
}

// The search both finds and decides: findNextCandidate returns the record and leaves its change
// and target to be read from the object. The target 0x1016 is B at 0x1020 less 0xA, the address
// right behind the 2-byte branch.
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
    // The links are made only now because they must point at the array elements and not at the
    // temporaries that branch() returned. The last record keeps its null link, which ends the
    // search.
    for (size_t k = 0; k + 1 < sizeof rows / sizeof rows[0]; ++k) rows[k].nexttblp = &rows[k + 1];
    OTCFOptVN o(ot_testPassContext());
    o.setCursor(&rows[0]);
    EXPECT_EQ(o.findNextCandidate(), &rows[5]);
    EXPECT_EQ(o.changeKind(), CF_CHG_DELETE);
    EXPECT_EQ(o.target(), 0x1016u);
    // At the end of the chain the candidate and its change are reset as well, so a caller cannot
    // read the previous decision by mistake.
    EXPECT_EQ(o.findNextCandidate(), nullptr);
    EXPECT_EQ(o.candidate(), nullptr);
    EXPECT_EQ(o.changeKind(), 0);
    for (size_t k = 0; k < 4; ++k) EXPECT_FALSE(rows[k].off_inf & OFFVN_OFF_DEL_ON) << k;
    // One reference of B is gone, for the last row alone. Had a passed-over record reached the
    // length check, its zero displacement would have taken another.
    EXPECT_EQ(opt[1].ref_cnt, 4u);
}

// A template gives the opcode bytes with the operand fields left at zero. The condition goes into
// the low half of the first byte in d:8 forms (BEQ is 0x47) and into the high half of the second
// byte in d:16 forms (0x58 0x70). A kind without a template gives null.
TEST_F(OTCFVNKind, TheBranchTemplates) {
    struct Case {
        uint32_t kind;
        std::vector<uint8_t> code;
    } cases[] = {
        {JSR24, {0x5E, 0, 0, 0}},
        {JMP24, {0x5A, 0, 0, 0}},
        {JSR32, {0x5D, 0x08, 0, 0, 0, 0}},
        {JMP32 | 0x80, {0x59, 0x08, 0, 0, 0, 0}},  // the call bit is not part of the key
        {BSR8, {0x55, 0}},
        {BSR16, {0x5C, 0, 0, 0}},
        {BEQ8, {0x47, 0}},
        {BRA8, {0x40, 0}},
        {BEQ16, {0x58, 0x70, 0, 0}},
        {REL | 15, {0x58, 0xF0, 0, 0}},
        {BRAS, {0x40, 0x01}},
        {REL | S8 | BRABC | AT_REG, {0x7C, 0, 0x40, 0}},
        {REL | S8 | BRABS | SIZE(1), {0x6A, 0x10, 0, 0, 0x48, 0}},
        {REL | BRABS | SIZE(2), {0x6A, 0x10, 0, 0, 0x58, 0x80, 0, 0}},
        {REL | BSRBC | SIZE(3), {0x6A, 0x30, 0, 0, 0, 0, 0x5C, 0, 0, 0}},
        {REL | BSRBS | AT_REG | SIZE(1), {0x7C, 0, 0x5C, 0x80, 0, 0}},
    };
    EXPECT_EQ(cf_templates_vn().size(), 63u);
    for (const Case& c : cases) {
        const CFTemplateVN* row = cf_findTemplate_vn(c.kind);
        ASSERT_TRUE(row) << std::hex << c.kind;
        EXPECT_EQ(std::vector<uint8_t>(row->code, row->code + row->size), c.code) << std::hex << c.kind;
    }
    EXPECT_EQ(cf_findTemplate_vn(REL | S8 | 0x20), nullptr);  // no JSR d:8
    // The sizes belong to the rewritten branch alone; a jump placed behind an inverted branch is a
    // record of its own. That is why lengthening can give a smaller size: expand id 17 turns a
    // 4-byte Bcc d:16 into a 2-byte inverted one. The mode picks the id range, so 17 is known for
    // expand and unknown for shorten, and a deletion has no sizes here.
    struct Size {
        uint16_t mode;
        uint32_t id, now, was;
        bool known;
    } sizes[] = {
        {CF_CHG_SHORTEN, 1, 2, 4, true},  {CF_CHG_SHORTEN, 13, 4, 6, true}, {CF_CHG_SHORTEN, 16, 4, 6, true},
        {CF_CHG_EXPAND, 1, 4, 2, true},   {CF_CHG_EXPAND, 17, 2, 4, true},  {CF_CHG_EXPAND, 24, 10, 8, true},
        {CF_CHG_EXPAND, 40, 8, 10, true}, {CF_CHG_EXPAND, 54, 6, 4, true},  {CF_CHG_EXPAND, 55, 0, 0, false},
        {CF_CHG_SHORTEN, 17, 0, 0, false}, {CF_CHG_DELETE, 1, 0, 0, false},
    };
    for (const Size& z : sizes) {
        uint32_t now = 0, was = 0;
        EXPECT_EQ(cf_changeSizes(z.mode, z.id, now, was), z.known) << z.mode << " " << z.id;
        if (z.known) {
            EXPECT_EQ(now, z.now) << z.mode << " " << z.id;
            EXPECT_EQ(was, z.was) << z.mode << " " << z.id;
        }
    }
    EXPECT_EQ(cf_bitbra_len(REL | BRABC | SIZE(3)), 10u);
    EXPECT_EQ(cf_bitbra_len(REL | S8 | BRABC | AT_REG), 4u);
}

// The type follows from the operand's width in bytes and, for absolute operands, from how many
// address bits may be used. The displacement rows pass a mask of 0. A d:8 branch gives type 32,
// d:16 gives 31, @aa:24 with the full 24-bit mask gives 14 and @aa:32 with the full mask gives 6.
TEST_F(OTCFVNKind, TheRelocationTypeOfABranchOperand) {
    struct Case {
        bool absolute;
        uint32_t operand, mask;
        uint8_t type;
    } cases[] = {
        {false, 1, 0, 32},           {false, 2, 0, 31},          {true, 3, 0xFFFF, 16},
        {true, 3, 0xFFFFF, 15},      {true, 3, 0xFFFFFF, 14},    {true, 4, 0xFFFF, 10},
        {true, 4, 0xFFFFF, 9},       {true, 4, 0xFFFFFF, 8},     {true, 4, 0xFFFFFFF, 7},
        {true, 4, 0xFFFFFFFFu, 6},   {true, 2, 0xFFFFFF, 18},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cf_reltype(c.absolute, c.operand, c.mask), c.type) << c.absolute << c.operand << std::hex << c.mask;
}

// A relocated branch keeps zeros in its operand and the record carries the relocation that will
// fill it, so the 20 of the first row appears nowhere in the code. Without the relocated bit the
// displacement is written straight into the code, high byte first: -6 becomes 0xFA and 0x1234
// becomes 0x12 0x34, and the record carries no relocation.
TEST_F(OTCFVNTest, ChangeRecordsOfABranch) {
    // The branch at object offset 4 is at 0x14 of the piece.
    struct Case {
        const char* name;
        uint32_t oldKind, newKind;
        uint16_t mode;
        uint32_t id;
        int32_t d;
        std::vector<uint8_t> code;
        uint32_t now, was;
        bool carries;
    } cases[] = {
        {"Bcc d:16 shortened", BEQ16, BEQ8, CF_CHG_SHORTEN, 7, 20, {0x47, 0}, 2, 4, true},
        {"JSR @aa:32 to BSR d:16", JSR32, BSR16, CF_CHG_SHORTEN, 13, 300, {0x5C, 0, 0, 0}, 4, 6, true},
        {"BRA d:8 widened", BRA8, BRA16, CF_CHG_EXPAND, 4, 300, {0x58, 0, 0, 0}, 4, 2, true},
        {"a constant 8-bit displacement is written", BRA16 & ~REL, BRA8 & ~REL, CF_CHG_SHORTEN, 6, -6,
         {0x40, 0xFA}, 2, 4, false},
        {"a constant 16-bit displacement is written", BRA8 & ~REL, BRA16 & ~REL, 0, 0, 0x1234,
         {0x58, 0, 0x12, 0x34}, 4, 2, false},
        {"sizes of another mode follow the kinds", JMP24, JMP32, 0, 0, 0, {0x59, 0x08, 0, 0, 0, 0}, 6, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OFFINF_VN r = branch(c.oldKind, 1, 0);
        // branch() has set both kind fields to the old form; only the new form is replaced here.
        // When the mode has no size table, as in the rows with mode 0, the old size can then still
        // be taken from the old kind.
        r.off_bra_kind = c.newKind;
        CODCH ch{};
        ASSERT_EQ(cf_codtblmk1(c.mode, c.id, &r, c.d, ch), 1);
        EXPECT_EQ(std::vector<uint8_t>(ch.chg_code, ch.chg_code + c.code.size()), c.code);
        EXPECT_EQ(ch.chg_new_sz, c.now);
        EXPECT_EQ(ch.chg_old_sz, c.was);
        EXPECT_EQ(ch.chg_ob_off, 0x14u);
        EXPECT_EQ(ch.chg_flg, COD_CHG);
        EXPECT_EQ(ch.obf_pos, &unitNode);
        EXPECT_EQ(ch.chg_rel_posp, c.carries ? r.reltblp_posp : OC_NOREL);
    }
    // The kind would be a JSR with d:8, which has no template. The call reports it and returns 0,
    // so a caller can tell that no record was made.
    OFFINF_VN none = branch(BRA8, 1, 0);
    none.off_bra_kind = REL | S8 | 0x20;
    CODCH ch{};
    auto missing = runCaptured([&] { EXPECT_EQ(cf_codtblmk1(0, 0, &none, 0, ch), 0); });
    EXPECT_NE(missing.first.find("(8713)"), std::string::npos) << missing.first;
}

TEST_F(OTCFVNTest, ABitTestKeepsItsOperandAndMovesItsBitNumber) {
    // BRA/BS d:8 with @aa:16 and bit 3, widened to d:16: the address bytes
    // stay, the bit number goes from bits 0-2 to bits 4-6.
    delete sub->m_object;
    uint8_t bytes[0x60] = {};
    // The fifth byte 0x4B is 0x48 for BRA/BS d:8 plus bit 3. In the d:16 form it becomes 0x58
    // followed by 0x80 + (3 << 4) = 0xB0. The address bytes 0xAB 0xCD are copied, and the 300 is
    // not written because the branch is relocated.
    const uint8_t old[] = {0x6A, 0x10, 0xAB, 0xCD, 0x4B, 0x00};
    std::memcpy(bytes + 0x14, old, sizeof old);
    sub->m_object = new OBObject(bytes, sizeof bytes);
    OFFINF_VN r = branch(REL | S8 | BRABS | SIZE(1), 1, 0);
    r.off_bra_kind = REL | BRABS | SIZE(2);
    CODCH ch{};
    ASSERT_EQ(cf_codtblmk1(CF_CHG_EXPAND, 27, &r, 300, ch), 1);
    const std::vector<uint8_t> want = {0x6A, 0x10, 0xAB, 0xCD, 0x58, 0xB0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(ch.chg_code, ch.chg_code + 8), want);
    EXPECT_EQ(ch.chg_new_sz, 8u);
    EXPECT_EQ(ch.chg_old_sz, 6u);
}

// Mode 2 inserts and mode 3 deletes. An insertion has old size 0, a deletion has new size 0 and no
// code, and the size of the other side comes from the kind. Both leave the record without a
// relocation, so an inserted jump has to be given its own afterwards.
TEST_F(OTCFVNTest, InsertAndDeleteRecords) {
    struct Case {
        uint32_t kind;
        uint16_t mode;
        std::vector<uint8_t> code;
        uint32_t now, was;
        uint8_t flag;
    } cases[] = {
        {JMP24, 2, {0x5A, 0, 0, 0}, 4, 0, COD_ADD},
        {JSR24, 2, {0x5E, 0, 0, 0}, 4, 0, COD_ADD},
        {JMP32, 2, {0x59, 0x08, 0, 0, 0, 0}, 6, 0, COD_ADD},
        {JSR32, 2, {0x5D, 0x08, 0, 0, 0, 0}, 6, 0, COD_ADD},
        {BRA8, 3, {}, 0, 2, COD_DEL},
        {BEQ16, 3, {}, 0, 4, COD_DEL},
        {JMP32, 3, {}, 0, 6, COD_DEL},
        {REL | BSRBC | SIZE(3), 3, {}, 0, 10, COD_DEL},
        {REL | S8 | BRABC | AT_REG, 3, {}, 0, 4, COD_DEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " mode " + std::to_string(c.mode));
        OFFINF_VN r = branch(c.kind, 1, 0);
        CODCH ch{};
        ASSERT_EQ(cf_codtblmk2(c.mode, &r, ch), 1);
        EXPECT_EQ(std::vector<uint8_t>(ch.chg_code, ch.chg_code + c.code.size()), c.code);
        EXPECT_EQ(ch.chg_new_sz, c.now);
        EXPECT_EQ(ch.chg_old_sz, c.was);
        EXPECT_EQ(ch.chg_flg, c.flag);
        EXPECT_EQ(ch.chg_ob_off, 0x14u);
        EXPECT_EQ(ch.chg_rel_posp, OC_NOREL);
    }
    CODCH ch{};
    auto null = runCaptured([&] { EXPECT_EQ(cf_codtblmk2(3, nullptr, ch), 0); });
    EXPECT_NE(null.first.find("(8714)"), std::string::npos) << null.first;
}

// The relocation moves to the start of the operand field, which is the branch's start plus its
// length less the field's width. A BSR d:16 gives 0x14 + 4 - 2 = 0x16, and an 8-byte BRA/BS d:16
// gives 0x14 + 8 - 2 = 0x1A. The type changes along with it, since field width and addressing both
// depend on the form.
TEST_F(OTCFVNTest, TheRelocationIsRetypedForTheNewForm) {
    struct Case {
        uint32_t kind;
        uint8_t type;
        uint32_t offset;
    } cases[] = {
        {BEQ8, 32, 0x15},  {BSR16, 31, 0x16}, {REL | S8 | BRABC | SIZE(1), 32, 0x19},
        {REL | BRABS | SIZE(2), 31, 0x1A}, {JSR24, 14, 0x15}, {JMP32, 6, 0x16},
    };
    for (const Case& c : cases) {
        OFFINF_VN r = branch(c.kind, 1, 0);
        ASSERT_EQ(cf_relrawchg(ot_testPassContext(), &r), 1) << std::hex << c.kind;
        OBRelocation rel = relocations.get(oc_relIndex(ot_testPassContext(), r.reltblp_posp));
        EXPECT_EQ(rel.term(0).m_type, c.type) << std::hex << c.kind;
        EXPECT_EQ(rel.offset(), c.offset) << std::hex << c.kind;
    }
    // A relocation between two labels cannot be retyped, and a record without a relocation has
    // nothing to retype. Both return 0 with their own message instead of touching the table.
    OFFINF_VN label = branch(BRA8, 1, 0);
    label.off_inf |= OFFVN_DBL_LABEL;
    auto bad = runCaptured([&] { EXPECT_EQ(cf_relrawchg(ot_testPassContext(), &label), 0); });
    EXPECT_NE(bad.first.find("(8711)"), std::string::npos) << bad.first;
    OFFINF_VN bare = branch(BRA8, 1, 0);
    bare.reltblp_posp = 0;
    auto none = runCaptured([&] { EXPECT_EQ(cf_relrawchg(ot_testPassContext(), &bare), 0); });
    EXPECT_NE(none.first.find("(8876)"), std::string::npos) << none.first;
}

TEST_F(OTCFVNTest, TheEditsOfCandidatesGoIntoTheVNTree) {
    // In A: a BRA d:8 to the next instruction at 0x14 goes, a BRA d:16 near
    // B at 0x18 becomes BRA d:8.  In C, cut short to end at 0x3E, a BRA d:16
    // to the next instruction at 0x3C would go, but C does not cover it: it
    // is refused and the reference it took is given back.
    OTUtility::release(ot_testPassContext());
    // The general utility is given up and the VN one put in its place before the tree is built,
    // because the tree's symbol nodes are then read as VN nodes with a change list.
    OTUtility::getInstanceVN(ot_testPassContext());
    OTUdTreeUtilityVN vnUtility;
    OTUdTreeVN vnTree(ot_testPassContext(), &vnUtility);
    vnTree.build(starts);
    // The displacements are 0x1016 - 0x1016 = 0, 0x1020 - 0x101C = 4 and 0x1040 - 0x1040 = 0. The
    // third branch takes up 0x3C to 0x40, but C ends at 0x30 + 0xE = 0x3E, so no function holds
    // all of it.
    OFFINF_VN rows[] = {branch(BRA8, 1, -0xA, 0x04), branch(BRA16, 1, 0, 0x08), branch(BRA16, 1, 0x20, 0x2C)};
    rows[0].nexttblp = &rows[1];
    rows[1].nexttblp = &rows[2];
    sym[2].m_size = 0xE;
    // The field is typed for another record layout, so the VN chain goes in through a cast. It
    // points at local records and is therefore cleared right after the run.
    record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&rows[0]);
    OTCFOptVN o(ot_testPassContext());
    o.optimizeDepOnCpu_inOBS(vnTree, &record);
    record.sub_opt_offinftopp = nullptr;
    EXPECT_EQ(o.editCount(), 2u);
    EXPECT_TRUE(rows[0].off_inf & OFFVN_DEL_ON);
    EXPECT_EQ(rows[1].off_bra_kind, BRA8);
    EXPECT_EQ(rows[1].off_bra_kindc, BRA8);
    EXPECT_EQ(rows[2].off_bra_kind, BRA16);
    // Neither mark may remain: the provisional one was set by the decision and has to be withdrawn
    // together with the reference when the edit is refused.
    EXPECT_FALSE(rows[2].off_inf & (OFFVN_DEL_ON | OFFVN_OFF_DEL_ON));
    OBRelocation shortened = relocations.get(oc_relIndex(ot_testPassContext(), rows[1].reltblp_posp));
    EXPECT_EQ(shortened.term(0).m_type, 32);
    EXPECT_EQ(shortened.offset(), 0x19u);
    // The operand field moves to 0x19 in the table, but the recorded start of the instruction
    // stays at 0x18, because the branch itself is rewritten where it stands.
    EXPECT_EQ(relocations.getInstructionTop(oc_relIndex(ot_testPassContext(), rows[1].reltblp_posp)), 0x18u);
    OBRelocation refused = relocations.get(oc_relIndex(ot_testPassContext(), rows[2].reltblp_posp));
    EXPECT_EQ(refused.term(0).m_type, 1);
    // The deleted branch took one reference of B; the others none.
    EXPECT_EQ(opt[1].ref_cnt, 4u);
    EXPECT_EQ(fn[1].call_cnt, 3u);
    OTTablePos a = OTUtility::findEntryByKey(
        vnTree.findSubNode(vnTree.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub).as<OTUdTreeSubNode>(),
        pos[0]);
    ASSERT_TRUE(a);
    // The node adds up the growth of its edits: -2 for the deleted BRA d:8 and 2 - 4 = -2 for the
    // shortened one.
    EXPECT_EQ(OTUdTreeVN::growthOf(a.as<OTURUdTreeSymNode>()), -4);
}

TEST_F(OTCFVNTest, ABranchOutOfReachBecomesTheInvertedBranchOverAJump) {
    // D lies at 0xA000, out of 16-bit reach of the BEQ d:16 at 0x1014: the
    // BEQ becomes BNE d:8 over 4 bytes and a JMP @aa:24 comes in behind it,
    // through a relocation of its own with the branch's terms (the branch's
    // own goes); one absolute call of D more.
    OBSectionSub* other = OBSectionSubList::at(otherPos);
    // The piece is moved before the tree is built and before the branch is measured. The distance
    // is then 0xA000 - 0x1018 = 36840, above the limit of 32766.
    other->m_address = 0x9000;
    OTUtility::release(ot_testPassContext());
    OTUtility::getInstanceVN(ot_testPassContext());
    OTUdTreeUtilityVN vnUtility;
    OTUdTreeVN vnTree(ot_testPassContext(), &vnUtility);
    vnTree.build(starts);
    OFFINF_VN r = branch(BEQ16, D, 0, 0x04);
    const OCRelPos rel = r.reltblp_posp;
    // Taken after branch() has added its relocation. The same count later, together with a
    // different relocation on the jump, shows that one was made and one removed.
    const uint32_t count = relocations.getCount();
    record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&r);
    OTCFOptVN o(ot_testPassContext());
    o.optimizeDepOnCpu_inOBS(vnTree, &record);
    record.sub_opt_offinftopp = nullptr;
    ASSERT_EQ(o.editCount(), 2u);
    // The inverted branch only skips the new jump, so its target is no longer relocated: the
    // relocated bit goes, its relocation is dropped and the displacement is the constant 4, the
    // length of a JMP @aa:24.
    EXPECT_EQ(r.off_bra_kind, (BEQ8 & ~(REL | 1)) | 6);
    EXPECT_TRUE(r.off_inf & OFFVN_ABS);
    EXPECT_EQ(r.reltblp_posp, OC_NOREL);
    EXPECT_EQ(r.off_disp, 4u);
    OFFINF_VN* jump = r.nexttblp;
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->nexttblp, nullptr);
    // Offsets stay in terms of the old code. The jump belongs behind the original 4-byte BEQ, at
    // 0x04 + 4, although the inverted branch that remains is only 2 bytes long.
    EXPECT_EQ(jump->secoffset, 0x08u);
    EXPECT_EQ(jump->off_bra_kind, REL | 0x40);
    EXPECT_TRUE(jump->off_inf & OFFVN_MAKE_ON);
    // A relocation of its own, with the branch's terms; the branch's goes.
    const OCRelPos own = jump->reltblp_posp;
    EXPECT_NE(own, rel);
    EXPECT_EQ(relocations.getCount(), count);
    OBRelocation moved = relocations.get(oc_relIndex(ot_testPassContext(), own));
    EXPECT_EQ(moved.term(0).m_type, 14);
    // The inserted jump has no place in the old code, so its relocation has no offset there
    // either. The change record that carries it ties it to its position.
    EXPECT_EQ(moved.offset(), 0xFFFFFFFFu);
    EXPECT_EQ(extraFn[0].call_cnt, 1u);
    OTTablePos subPos = vnTree.findSubNode(vnTree.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub);
    OTTablePos a = OTUtility::findEntryByKey(subPos.as<OTUdTreeSubNode>(), pos[0]);
    ASSERT_TRUE(a);
    const OTURUdTreeSymNode* n = a.as<OTURUdTreeSymNode>();
    std::vector<std::vector<uint8_t>> code;
    std::vector<uint32_t> where;
    for (CMPosition p = n->changeList->getHeadPosition(); p;) {
        const CODCH* c = static_cast<const CODCH*>(n->changeList->getNextValue(p));
        code.emplace_back(c->chg_code, c->chg_code + c->chg_new_sz);
        where.push_back(c->chg_ob_off);
    }
    EXPECT_EQ(where, (std::vector<uint32_t>{0x14, 0x18}));
    EXPECT_EQ(code, (std::vector<std::vector<uint8_t>>{{0x46, 0x04}, {0x5A, 0, 0, 0}}));
    const CODCH* carrier = vnTree.recordCarrying(subPos, own);
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->chg_ob_off, 0x18u);
    // The optimizer allocated the inserted record and linked it into the chain, and this test
    // releases it with free. The link is cleared so that it does not point at released memory.
    std::free(jump);
    r.nexttblp = nullptr;
}

}  // namespace

namespace {

// The records of the symbol node of A: (offset, new code) in filing order.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> editsOfA(OTUdTreeVN& tree, OBSection* section, OBSectionSub* sub,
                                                                CMPosition a) {
    // Stays empty when A has no node or its node has no change list, which is how the tests see
    // that nothing was filed. A deletion appears as an offset with empty code, because its new
    // size is 0.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> v;
    OTTablePos s = tree.findSubNode(tree.findSectionNode(section).as<OTUdTreeSecNode>(), sub);
    OTTablePos n = OTUtility::findEntryByKey(s.as<OTUdTreeSubNode>(), a);
    if (!n || !n.as<OTURUdTreeSymNode>()->changeList) return v;
    const OTURUdTreeSymNode* node = n.as<OTURUdTreeSymNode>();
    for (CMPosition p = node->changeList->getHeadPosition(); p;) {
        const CODCH* c = static_cast<const CODCH*>(node->changeList->getNextValue(p));
        v.push_back({c->chg_ob_off, std::vector<uint8_t>(c->chg_code, c->chg_code + c->chg_new_sz)});
    }
    return v;
}

// Only the opcode's test sense flips; the bit number stays. 0x43 (clear, bit 3) becomes 0x4B (set,
// bit 3) and 0x4D becomes 0x45. The displacement is the length of the jump being skipped, 4 or 6.
// The jump is filed at the end of the old bit test: 0x18 behind 4 bytes, 0x1A behind 6.
TEST_F(OTCFVNTest, AVnqBitTestOutOfReachBecomesTheOtherBitTestOverAJump) {
    // D lies far from the bit test at 0x1014 of A.
    using Edits = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
    struct Case {
        const char* name;
        // The model goes into branch.savedCpuKind: 0x800 is a VNQ model and 0xC00 one that also
        // has 32-bit jumps. Without the second bit, a target at 0x2001000 cannot be reached by any
        // jump, and the bit test must be left alone.
        uint32_t family, dAddress, kind;
        std::vector<uint8_t> old;  // the bit test's code at 0x14
        bool operandRelocation;    // @aa:16 with its own relocation
        Edits edits;               // nothing filed when empty
        uint32_t jumpKind;
    } cases[] = {
        {"BRA/BC d:8 @ERd: BRA/BS d:8 over a JMP", 0x800, 0x9000, REL | S8 | BRABC | AT_REG, {0x7C, 0x20, 0x43, 0x10},
         false, {{0x14, {0x7C, 0x20, 0x4B, 0x04}}, {0x18, {0x5A, 0, 0, 0}}}, REL | 0x40},
        {"BRA/BS d:8 @aa:16: the operand keeps its relocation", 0x800, 0x9000, REL | S8 | BRABS | SIZE(1),
         {0x6A, 0x10, 0x12, 0x34, 0x4D, 0x10}, true,
         {{0x14, {0x6A, 0x10, 0x12, 0x34, 0x45, 0x04}}, {0x1A, {0x5A, 0, 0, 0}}}, REL | 0x40},
        {"BSR/BC d:16 @ERd: BRA/BS d:8 over a JSR", 0x800, 0x9000, REL | BSRBC | AT_REG | SIZE(1),
         {0x7C, 0x20, 0x5C, 0x30, 0x00, 0x10}, false, {{0x14, {0x7C, 0x20, 0x4B, 0x04}}, {0x1A, {0x5E, 0, 0, 0}}},
         REL | 0x20},
        {"a target beyond 24 bits on a 32-bit model: the long JMP", 0xC00, 0x2000000, REL | S8 | BRABC | AT_REG,
         {0x7C, 0x20, 0x43, 0x10}, false, {{0x14, {0x7C, 0x20, 0x4B, 0x06}}, {0x18, {0x59, 0x08, 0, 0, 0, 0}}},
         REL | 0x4040},
        {"a target beyond 24 bits elsewhere: left as loaded", 0x800, 0x2000000, REL | S8 | BRABC | AT_REG,
         {0x7C, 0x20, 0x43, 0x10}, false, {}, 0},
        {"not a VNQ model: left as loaded", 0, 0x9000, REL | S8 | BRABC | AT_REG, {0x7C, 0x20, 0x43, 0x10}, false,
         {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one relocation table, so it is emptied first; the count and the
        // relocations looked up later then belong to this row only.
        relocations.deleteAll();
        std::vector<uint8_t> bytes(0x60, 0);
        std::memcpy(&bytes[0x14], c.old.data(), c.old.size());
        delete sub->m_object;
        sub->m_object = new OBObject(bytes.data(), uint32_t(bytes.size()));
        OBSectionSubList::at(otherPos)->m_address = c.dAddress;
        OTUtility::release(ot_testPassContext());
        OTUtility::getInstanceVN(ot_testPassContext());
        OTUdTreeUtilityVN vnUtility;
        OTUdTreeVN vnTree(ot_testPassContext(), &vnUtility);
        vnTree.build(starts);
        OCRelPos operand = OC_NOREL;
        if (c.operandRelocation) {
            OBRelocationTerm t;
            t.m_type = 1;
            t.m_symbol = pos[2];
            // The 16-bit address field of the operand starts at 0x14 + 2 = 0x16. Its relocation
            // refers to C and the branch's to D, so the two cannot be taken for each other.
            operand = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x16, &t, 1, 0);
        }
        OFFINF_VN r{};
        r.objfil_posp = &unitNode;
        r.obsecsub_posp = record.sub_opt_obobsub_posp;
        r.secsub_posp = subPos;
        r.secoffset = 0x04;
        r.off_bra_kind = r.off_bra_kindc = c.kind;
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = extraPos[0];
        r.reltblp_posp = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x14 + uint32_t(c.old.size()) - 1, &t, 1, 1);
        const OCRelPos rel = r.reltblp_posp;
        const uint32_t count = relocations.getCount();
        // Earlier rows have added a call to D, and the refused rows expect exactly 0 afterwards.
        extraFn[0].call_cnt = 0;
        record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&r);
        OTCFOptVN o(ot_testPassContext());
        ot_testPassContext().branch.savedCpuKind = c.family;
        o.optimizeDepOnCpu_inOBS(vnTree, &record);
        record.sub_opt_offinftopp = nullptr;
        EXPECT_EQ(editsOfA(vnTree, section.get(), sub, pos[0]), c.edits);
        if (c.edits.empty()) {
            EXPECT_EQ(o.editCount(), 0u);
            EXPECT_EQ(r.nexttblp, nullptr);
            EXPECT_EQ(r.reltblp_posp, rel);
            EXPECT_EQ(extraFn[0].call_cnt, 0u) << "the count the decision took is given back";
            continue;
        }
        EXPECT_TRUE(r.off_inf & OFFVN_ABS);
        EXPECT_EQ(r.reltblp_posp, OC_NOREL);
        OFFINF_VN* jump = r.nexttblp;
        ASSERT_TRUE(jump);
        EXPECT_EQ(jump->off_bra_kind, c.jumpKind);
        const OCRelPos own = jump->reltblp_posp;
        EXPECT_NE(own, rel);
        EXPECT_EQ(relocations.getCount(), count);
        EXPECT_EQ(relocations.get(oc_relIndex(ot_testPassContext(), own)).term(0).m_symbol, symbolPos(D));
        EXPECT_EQ(relocations.get(oc_relIndex(ot_testPassContext(), own)).offset(), 0xFFFFFFFFu);
        const OTTablePos s = vnTree.findSubNode(vnTree.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub);
        const CODCH* carrier = vnTree.recordCarrying(s, own);
        ASSERT_TRUE(carrier);
        EXPECT_EQ(carrier->chg_ob_off, c.edits[1].first);
        if (c.operandRelocation) {
            // Inverting the bit test replaces its bytes, address field included. The new record
            // must therefore carry the operand's relocation, or the address would lose its link to
            // C, while the branch's relocation gives way to the one on the jump.
            const CODCH* own = vnTree.recordCarrying(s, operand);
            ASSERT_TRUE(own) << "the bit test carries its operand's relocation";
            EXPECT_EQ(own->chg_ob_off, 0x14u);
        }
        std::free(jump);
        r.nexttblp = nullptr;
    }
    OBSectionSubList::at(otherPos)->m_address = 0x100;
}

// An instruction in a delay slot runs before control reaches the target. Putting the jump behind
// it keeps that order: the 2-byte BRA/S at 0x14 goes, the slot at 0x16 stays, and the jump comes
// in at 0x14 + 2 + 2 = 0x18. The slot's length must be known to find that place.
TEST_F(OTCFVNTest, AVnqBraSOutOfReachComesBackBehindItsDelaySlot) {
    // BRA/S to D at 0x1014, its delay-slot instruction (MOV.B @H'10,R0L) at
    // 0x1016: the BRA/S goes and a JMP @aa:24 comes in at 0x1018, through a
    // new relocation.  A delay slot the decoder does not know could be of
    // another length: the BRA/S is left.
    struct Case {
        const char* name;
        uint32_t family;
        uint8_t slot;
        bool widened;
    } cases[] = {{"VNQ", 0x800, 0x20, true},
                 {"not VNQ: left as loaded", 0, 0x20, false},
                 {"an unknown delay slot: left as loaded", 0x800, 0x00, false}};
    // The CPU mode and the decoder live in tables outside this test. The mode is saved here and
    // put back at the end, and the decoder pointer is cleared there because the decoder is a local
    // object.
    const uint32_t savedMode = ot_testTables().m_cpumod;
    ot_testTables().m_cpumod = CPUMOD_VNQ;
    OTOCChangeObjNQ codec{ot_testPassContext()};
    ot_testTables().m_nqCodec = &codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relocations.deleteAll();
        std::vector<uint8_t> bytes(0x60, 0);
        bytes[0x16] = c.slot;
        bytes[0x17] = 0x10;
        delete sub->m_object;
        sub->m_object = new OBObject(bytes.data(), uint32_t(bytes.size()));
        OBSectionSubList::at(otherPos)->m_address = 0x9000;
        OTUtility::release(ot_testPassContext());
        OTUtility::getInstanceVN(ot_testPassContext());
        OTUdTreeUtilityVN vnUtility;
        OTUdTreeVN vnTree(ot_testPassContext(), &vnUtility);
        vnTree.build(starts);
        OFFINF_VN r = branch(BRAS, D, 0, 0x04);
        const OCRelPos rel = r.reltblp_posp;
        const uint32_t count = relocations.getCount();
        record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&r);
        OTCFOptVN o(ot_testPassContext());
        ot_testPassContext().branch.savedCpuKind = c.family;
        o.optimizeDepOnCpu_inOBS(vnTree, &record);
        record.sub_opt_offinftopp = nullptr;
        const auto edits = editsOfA(vnTree, section.get(), sub, pos[0]);
        if (!c.widened) {
            EXPECT_TRUE(edits.empty());
            EXPECT_EQ(r.nexttblp, nullptr);
            continue;
        }
        using Edits = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;
        // Two separate edits are expected rather than one rewrite, since the delay-slot
        // instruction lies between them and must not be touched.
        EXPECT_EQ(edits, (Edits{{0x14, {}}, {0x18, {0x5A, 0, 0, 0}}}));
        EXPECT_TRUE(r.off_inf & OFFVN_DEL_ON);
        OFFINF_VN* moved = r.nexttblp;
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->secoffset, 0x08u);
        EXPECT_EQ(moved->off_bra_kind, JMP24);
        const OCRelPos own = moved->reltblp_posp;
        EXPECT_NE(own, rel);
        EXPECT_EQ(relocations.getCount(), count);
        EXPECT_EQ(relocations.get(oc_relIndex(ot_testPassContext(), own)).offset(), 0xFFFFFFFFu);
        const OTTablePos s = vnTree.findSubNode(vnTree.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub);
        const CODCH* carrier = vnTree.recordCarrying(s, own);
        ASSERT_TRUE(carrier);
        EXPECT_EQ(carrier->chg_ob_off, 0x18u);
        // The jump replaces no bytes of the old code. It is a pure insertion, even though it
        // stands in for a branch that was deleted 4 bytes earlier.
        EXPECT_EQ(carrier->chg_old_sz, 0u);
        std::free(moved);
        r.nexttblp = nullptr;
    }
    ot_testTables().m_nqCodec = nullptr;
    ot_testTables().m_cpumod = savedMode;
    OBSectionSubList::at(otherPos)->m_address = 0x100;
}

}  // namespace

namespace {

// A bit test on a memory operand rewritten in place keeps the operand's
// address relocation at its field; the code it replaces past the new form
// does not.
TEST_F(OTCFVNTest, ABitTestRewrittenInPlaceKeepsItsOperandsRelocation) {
    relocations.deleteAll();
    std::vector<uint8_t> bytes(0x60, 0);
    // This is a BRA/BS d:8 on @aa:16 with bit 5. D at 0x1100 is 0x1100 - 0x101A = 230 away, too
    // far for 8 bits but within 16, so the test grows from 6 to 8 bytes without inversion or an
    // extra jump.
    const uint8_t test[] = {0x6A, 0x10, 0x12, 0x34, 0x4D, 0x10};
    std::memcpy(&bytes[0x14], test, sizeof test);
    delete sub->m_object;
    sub->m_object = new OBObject(bytes.data(), uint32_t(bytes.size()));
    OTUtility::release(ot_testPassContext());
    OTUtility::getInstanceVN(ot_testPassContext());
    OTUdTreeUtilityVN vnUtility;
    OTUdTreeVN vnTree(ot_testPassContext(), &vnUtility);
    vnTree.build(starts);
    OBRelocationTerm t;
    t.m_type = 1;
    t.m_symbol = pos[2];
    // The operand's relocation sits at 0x16 and the branch's at 0x19, the last byte of the old
    // form. Both lie inside the code that is rewritten, and each has to be followed separately.
    const OCRelPos operand = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x16, &t, 1, 0);
    OFFINF_VN r{};
    r.objfil_posp = &unitNode;
    r.obsecsub_posp = record.sub_opt_obobsub_posp;
    r.secsub_posp = subPos;
    r.secoffset = 0x04;
    r.off_bra_kind = r.off_bra_kindc = REL | S8 | BRABS | SIZE(1);
    t.m_symbol = extraPos[0];
    r.reltblp_posp = oc_make_reltbl_in(ot_testTables(), relocations, modulePos, subPos, 0x19, &t, 1, 1);
    record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&r);
    OTCFOptVN o(ot_testPassContext());
    o.optimizeDepOnCpu_inOBS(vnTree, &record);
    record.sub_opt_offinftopp = nullptr;
    ASSERT_EQ(o.editCount(), 1u);
    EXPECT_EQ(r.off_bra_kind, REL | BRABS | SIZE(2));
    const OTTablePos s = vnTree.findSubNode(vnTree.findSectionNode(section.get()).as<OTUdTreeSecNode>(), sub);
    uint32_t to = 0;
    // relocationFate returns 1 for a relocation that survives and writes its new offset. The
    // address field is in the same place in both forms, so 0x16 stays 0x16.
    EXPECT_EQ(vnTree.relocationFate(s, 0x16, operand, to), 1);
    EXPECT_EQ(to, 0x16u);
    // What follows the bit test moves by its growth of 2.
    EXPECT_EQ(vnTree.relocationFate(s, 0x1C, OC_NOREL, to), 1);
    EXPECT_EQ(to, 0x1Eu);
}

}  // namespace
