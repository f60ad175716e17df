// The global-register declarations over several units: a repeat of the same
// declaration is entered once and told nothing; a variable bound two ways is
// told (2400) for the new and for the old declaration, and both are entered;
// a register byte that names no register is an internal error.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_register.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/tests/ot_damage.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTRegisterTest : public RBTest {};

// A KX unit's image: strings "\0gv\0", a module block of CPU code 1 and a
// global-register block of the declarations (register byte, second byte).
std::vector<uint8_t> unitImage(const std::vector<std::pair<uint8_t, uint8_t>>& declarations) {
    std::vector<uint8_t> b(16, 0);
    b[0] = 0x7F, b[1] = 'O', b[2] = 'P', b[3] = 'T', b[4] = 4, b[5] = 1, b[7] = 10;
    auto put4 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    b.insert(b.end(), {0, 'g', 'v', 0});  // strings at 16
    b.resize(52, 0);                      // module block at 20
    b[20 + 15] = 1;
    uint32_t registers = static_cast<uint32_t>(b.size());
    for (auto [reg, second] : declarations) {
        b.insert(b.end(), {0, 0, 0, 1, reg, second, 0, 0, 0, 4, 0, 0});
    }
    uint32_t table = static_cast<uint32_t>(b.size());
    b.resize(table + 30, 0);
    put4(8, table);
    put4(12, 3);
    const uint32_t at[3][3] = {{1, 16, 4}, {0, 20, 32}, {0x41, registers, 12u * static_cast<uint32_t>(declarations.size())}};
    for (int i = 0; i < 3; ++i) {
        b[table + 10 * i] = 0xFF;
        b[table + 10 * i + 1] = static_cast<uint8_t>(at[i][0]);
        put4(table + 10 * i + 2, at[i][1]);
        put4(table + 10 * i + 6, at[i][2]);
    }
    return b;
}

// Reads one unit's global-register block; what was printed and whether the
// run ended.
std::pair<std::string, bool> read(OBObjectFile& unit) {
    CMListNode node{nullptr, nullptr, &unit};
    testing::internal::CaptureStdout();
    bool ended = false;
    try {
        const uint8_t* start = unit.m_information.data();
        const uint8_t* end = start + unit.m_information.size();
        ot_testPassContext().reader.m_current = &node;
        EXPECT_EQ(in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end), 0);
        EXPECT_EQ(in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end), 0);
        EXPECT_EQ(in_Cmplinfv3_StringDev(ot_testPassContext().reader, &unit, "u", start, end), 0);
        EXPECT_EQ(in_Cmplinfv3_ModuleDev(ot_testPassContext(), nullptr, &unit, "u", start, end), 0);
        in_Cmplinfv3_GlbRegDev(ot_testPassContext(), &unit, "u", start, end);
    } catch (const RBExit&) {
        ended = true;
    }
    ot_testPassContext().reader.m_current = nullptr;
    CMMessage::instance().flushMessage();
    return {testing::internal::GetCapturedStdout(), ended};
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

size_t records() {
    size_t n = 0;
    for (const GREG_INF* r = in_Global_Registers(ot_testPassContext().reader); r; r = r->next) ++n;
    return n;
}

TEST_F(OTRegisterTest, DeclarationsOverUnits) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<uint8_t, uint8_t>>> units;
        size_t records, messages;
        const char* damage;  // the reason of the refusal, null when the unit is read
    } cases[] = {
        {"R14 in ten units", std::vector<std::vector<std::pair<uint8_t, uint8_t>>>(10, {{0x1E, 0}}), 1, 0, nullptr},
        {"the same register, second byte 1", {{{0x1E, 1}}, {{0x1E, 1}}}, 2, 2, nullptr},
        {"one variable in two registers", {{{0x1E, 0}}, {{0x1D, 0}}}, 2, 2, nullptr},
        {"DR3", {{{0x43, 0}}}, 0, 0, "(8025)"},
        {"control register 13", {{{0x8D, 0}}}, 0, 0, "(8024)"},
        {"no kind bit", {{{0x0E, 0}}}, 0, 0, "(8023)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_Init_Opt_Globals(ot_testPassContext());
        std::vector<std::unique_ptr<OBObjectFile>> units;
        std::string printed;
        bool ended = false;
        for (const auto& declarations : c.units) {
            units.push_back(std::make_unique<OBObjectFile>(0));
            units.back()->m_information = unitImage(declarations);
            auto [text, stop] = read(*units.back());
            printed += text;
            ended |= stop;
        }
        if (c.damage) {
            // Read from the unit's bytes: the unit is refused as damaged.
            EXPECT_TRUE(ended);
            EXPECT_NE(printed.find("L2200"), std::string::npos) << printed;
            EXPECT_NE(withDamageReason(printed).find(c.damage), std::string::npos) << printed;
        } else {
            EXPECT_FALSE(ended) << printed;
            EXPECT_EQ(records(), c.records);
            EXPECT_EQ(count(printed, "L2400"), c.messages) << printed;
        }
        in_Free_Global_Registers(ot_testPassContext().reader);
        for (auto& u : units) oc_freeObjOpt(u.get());
    }
    in_Init_Opt_Globals(ot_testPassContext());
}
}  // namespace
