// The save and recover lists of a KX function: every save and every recover
// instruction is marked as one the optimizer may delete, and with the further
// register of the second save word (the return register, saved last and
// restored first at each exit) its own instructions leave the lists.  A mark
// on an instruction that is already something else is an internal error.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/driver/tests/ot_test_piece.h"
#include "OT/iop/in_cainf_block.h"
#include "OT/iop/in_cainf_regsave.h"
#include "OT/setup/in_offset_index.h"
#include "OT/iop/tests/ot_damage.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTRegSaveTest : public RBTest {};

struct Piece : OTTestPiece {
    Piece() : OTTestPiece(0x400) {}
    std::vector<uint32_t> marked() const {
        std::vector<uint32_t> v;
        for (const OFFINF_KX* r = opt->sub_opt_offinftopp; r; r = r->next)
            if (r->off_inst_kind == INST_FREE && r->off_skip == 2) v.push_back(r->secoffset);
        return v;
    }
};

uint32_t* words(const std::vector<uint32_t>& v) {
    if (v.empty()) return nullptr;
    auto* w = static_cast<uint32_t*>(std::malloc(4 * v.size()));
    std::memcpy(w, v.data(), 4 * v.size());
    return w;
}

std::vector<uint32_t> list(const void* p, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; p && i < n; ++i) v.push_back(static_cast<const uint32_t*>(p)[i]);
    return v;
}

TEST_F(OTRegSaveTest, TrimmingTheFurtherRegister) {
    const uint32_t further = 1u << 26;
    struct Case {
        const char* name;
        uint32_t second;  // the second save word
        std::vector<uint32_t> saves, recovers;
        std::vector<uint32_t> marked;  // piece offsets, the function at 0x100
        std::vector<uint32_t> keptSaves, keptRecovers;
    } cases[] = {
        {"no further register", 0, {0, 2}, {20, 22}, {0x100, 0x102, 0x114, 0x116}, {0, 2}, {20, 22}},
        {"three saves, six recovers", further, {0, 2, 4}, {30, 32, 34, 40, 42, 44},
         {0x100, 0x102, 0x104, 0x11E, 0x120, 0x122, 0x128, 0x12A, 0x12C}, {0, 2}, {34, 40, 42, 44}},
        {"one save, two recovers", further, {0}, {10, 16}, {0x100, 0x10A, 0x110}, {}, {}},
        {"no save, one recover", further, {}, {8}, {0x108}, {}, {}},
        {"further register without lists", further, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Piece piece;
        PFUNC_OPT f{};
        f.sv_offp = words(c.saves);
        f.rc_offp = words(c.recovers);
        f.sv_no = static_cast<int8_t>(c.saves.size());
        f.rc_no = static_cast<uint32_t>(c.recovers.size());
        f.sv_off = c.saves.empty() ? 0 : c.saves[0];
        f.rc_off = c.recovers.empty() ? 0 : c.recovers[0];
        const uint32_t w[4] = {0x7C00, c.second, 0, 0};
        EXPECT_EQ(in_Trim_RegSave(ot_testPassContext(), nullptr, "u", w, &piece.recordNode, &f, 0x100), 0);
        EXPECT_EQ(piece.marked(), c.marked);
        EXPECT_EQ(list(f.sv_offp, static_cast<uint32_t>(f.sv_no)), c.keptSaves);
        EXPECT_EQ(list(f.rc_offp, f.rc_no), c.keptRecovers);
        if (c.keptSaves.empty() && c.saves.size() <= 1) {
            EXPECT_EQ(f.sv_offp, nullptr);
            EXPECT_EQ(f.sv_off, 0u);
        }
        if (c.second && !c.recovers.empty() && c.keptRecovers.empty()) {
            EXPECT_EQ(f.rc_offp, nullptr);
            EXPECT_EQ(f.rc_off, 0u);
        } else if (!c.keptRecovers.empty()) {
            EXPECT_EQ(f.rc_off, c.keptRecovers[0]);
        }
        in_Free_RegSave_Words(f.sv_offp);
        in_Free_RegSave_Words(f.rc_offp);
    }
}

TEST_F(OTRegSaveTest, MarksOnlyWhereNothingElseIs) {
    Piece piece;
    // A mark twice on one instruction is one record.
    EXPECT_EQ(in_Mark_Free_Inst(ot_testPassContext(), nullptr, "u", &piece.recordNode, 0x10, 2), 0x12);
    EXPECT_EQ(in_Mark_Free_Inst(ot_testPassContext(), nullptr, "u", &piece.recordNode, 0x10, 2), 0x12);
    EXPECT_EQ(piece.marked(), (std::vector<uint32_t>{0x12}));
    // A piece no pass may touch is left alone.
    piece.opt->sub_opt_inf |= SUBINF_FORBID;
    EXPECT_EQ(in_Mark_Free_Inst(ot_testPassContext(), nullptr, "u", &piece.recordNode, 0x10, 4), -1);
    piece.opt->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
    EXPECT_EQ(piece.marked(), (std::vector<uint32_t>{0x12}));
    // A label there already.
    INOffsetEntry* e = in_Offset_Find_Insert(piece.opt, 0x20);
    e->value = in_Make_Offtbl_KX(ot_testPassContext(), nullptr, piece.opt, &piece.recordNode, 0x20, INST_LABEL);
    testing::internal::CaptureStdout();
    bool ended = false;
    try {
        in_Mark_Free_Inst(ot_testPassContext(), nullptr, "u", &piece.recordNode, 0x10, 0x10);
    } catch (const RBExit&) {
        ended = true;
    }
    CMMessage::instance().flushMessage();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended);
    EXPECT_NE(withDamageReason(printed).find("(8002)"), std::string::npos) << printed;
    EXPECT_NE(withDamageReason(printed).find("Duplicate OFFINF_KX Same Address"), std::string::npos) << printed;
    in_clearCurrentFunction(ot_testPassContext().reader);
}
}  // namespace
