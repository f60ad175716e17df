// The settings that the units of a link must agree on: PIC/PID (the first
// unit that states one fixes it, a later unit that differs, a unit without
// the block saying off, is told with 2405 or 2404, both before the link
// ends), the fast-interrupt registers (2403) and the checked base registers
// (2404); and the optimizations a unit's compiler does not support.  A block
// of the wrong size is an internal error.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_picpid.h"
#include "OT/iop/in_cainf_regassign.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/iop/tests/ot_damage.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_serch.h"

namespace {
class OTLinkSettingsTest : public RBTest {};

// A KX unit's image: strings, a module block of CPU code 1 and, unless the
// payload is empty, a block of the kind with it.
std::vector<uint8_t> unitImage(const std::vector<uint8_t>& payload, uint8_t kind = IOP_PIC_PID) {
    std::vector<uint8_t> b(16, 0);
    b[0] = 0x7F, b[1] = 'O', b[2] = 'P', b[3] = 'T', b[4] = 4, b[5] = 1, b[7] = 10;
    // Numbers are stored high byte first. Writing by index into b, not through a kept pointer,
    // stays valid when a later insert or resize moves the vector's storage.
    auto put4 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    b.insert(b.end(), {0, 'u', 0, 0});  // strings at 16
    b.resize(52, 0);                    // module block at 20
    b[20 + 15] = 1;
    uint32_t block = static_cast<uint32_t>(b.size());
    b.insert(b.end(), payload.begin(), payload.end());
    uint32_t table = static_cast<uint32_t>(b.size());
    uint32_t count = payload.empty() ? 2 : 3;
    b.resize(table + 10 * count, 0);
    // The header's table offset and entry count can be filled in only now, since both depend on
    // the payload.
    put4(8, table);
    put4(12, count);
    // Each row is a block's kind, offset and size. With an empty payload count is 2, so the third
    // row is built but never written.
    const uint32_t at[3][3] = {{1, 16, 4}, {0, 20, 32}, {kind, block, static_cast<uint32_t>(payload.size())}};
    for (uint32_t i = 0; i < count; ++i) {
        b[table + 10 * i] = 0xFF;
        b[table + 10 * i + 1] = static_cast<uint8_t>(at[i][0]);
        put4(table + 10 * i + 2, at[i][1]);
        put4(table + 10 * i + 6, at[i][2]);
    }
    return b;
}

// Reads the units' blocks of the kind with the reader; what was printed and
// whether the run ended.
template <class Reader>
std::pair<std::string, bool> readUnits(const std::vector<std::vector<uint8_t>>& payloads, uint8_t kind, Reader reader,
                                       uint16_t* support = nullptr) {
    // Declared outside the try so that the units outlive an RBExit and can still be freed below.
    // Holding them by pointer keeps each unit's address fixed while the vector grows.
    std::vector<std::unique_ptr<OBObjectFile>> units;
    // The link reads the units with the stop on error on.
    CMMessage& msg = CMMessage::instance();
    // The error stop belongs to the one message instance, so the old value is kept and put back
    // after the units are read, whether or not the run ended.
    uint16_t stop = msg.getErrorStop();
    msg.setErrorStop(1);
    testing::internal::CaptureStdout();
    bool ended = false;
    try {
        for (const auto& payload : payloads) {
            units.push_back(std::make_unique<OBObjectFile>(0));
            OBObjectFile& unit = *units.back();
            unit.m_information = unitImage(payload, kind);
            // The bounds point into the unit's own image, so m_information must not change until
            // the reader is done.
            const uint8_t* start = unit.m_information.data();
            const uint8_t* end = start + unit.m_information.size();
            // The reader state is shared by all units, so the table of the unit before is cleared
            // first. The header check, block table, strings and module block then follow in that
            // order before the reader under test. These are EXPECTs because an ASSERT needs a
            // function that returns void.
            in_Clear_Block_Table(ot_testPassContext().reader);
            EXPECT_EQ(in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end), 0);
            EXPECT_EQ(in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end), 0);
            EXPECT_EQ(in_Cmplinfv3_StringDev(ot_testPassContext().reader, &unit, "u", start, end), 0);
            EXPECT_EQ(in_Cmplinfv3_ModuleDev(ot_testPassContext(), nullptr, &unit, "u", start, end), 0);
            reader(&unit, start, end);
            // Taken after each unit, so the last one read wins. If the reader throws, nothing is
            // stored for that unit.
            if (support) *support = oc_getMdlOpt(&unit)->mdl_support_opt;
        }
    } catch (const RBExit&) {
        ended = true;
    }
    // Flushed before the capture is taken, so that messages still held back are part of the
    // returned text.
    msg.flushMessage();
    msg.setErrorStop(stop);
    std::string printed = testing::internal::GetCapturedStdout();
    for (auto& u : units) oc_freeObjOpt(u.get());
    return {printed, ended};
}

TEST_F(OTLinkSettingsTest, RegistersOverUnits) {
    struct Case {
        const char* name;
        uint8_t kind;
        // A base-register block here has four bytes, the last being 1 where the unit's registers
        // are checked. In the row of unchecked ones only the third unit has a 1, so it has nothing
        // to differ from.
        std::vector<std::vector<uint8_t>> units;
        std::vector<const char*> messages;
        bool ends;
        // Compared only where the run does not end, so the 0x70 of the first row is not looked at.
        // In the second row the 4-byte block holds two masks, 0x0100 and 0x0031: 0x30, 0x100 and
        // 0x30 add up to 0x130, with bit 0 of 0x31 left out. That bit is set in just one mask, so
        // there is nothing to compare it with.
        uint32_t fixed;
    } cases[] = {
        {"fast-interrupt masks differ", IOP_FIXED_REGISTERS, {{0x00, 0x31}, {0x00, 0x61}}, {"L2403"}, true, 0x70},
        {"masks without bit 0 only add up", IOP_FIXED_REGISTERS, {{0x00, 0x30}, {0x01, 0x00, 0x00, 0x31}}, {}, false,
         0x130},
        {"an odd fixed-register block", IOP_FIXED_REGISTERS, {{0x00}}, {"(8009)", "Fixed-Register"}, true, 0},
        {"checked base registers differ", IOP_BASE_REGISTERS, {{13, 14, 12, 1}, {13, 11, 10, 1}},
         {"L2404", "\"RAM\""}, true, 0},
        {"unchecked ones are never compared", IOP_BASE_REGISTERS, {{13, 14, 12, 0}, {1, 2, 3, 0}, {4, 5, 6, 1}}, {},
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_Init_Opt_Globals(ot_testPassContext());
        // The link's registers gather over the units, so they are emptied once per case and not
        // per unit. Without this the masks of one case would add to the next.
        ot_testPassContext().reader.m_linkRegisters = LINK_REGINF{};
        auto [printed, ended] =
            readUnits(c.units, c.kind, [&](OBObjectFile* unit, const uint8_t* start, const uint8_t* end) {
                if (c.kind == IOP_FIXED_REGISTERS)
                    in_Cmplinfv5_FixedRegisterDev(ot_testPassContext(), unit, "u", start, end);
                else
                    in_Cmplinfv5_BaseRegisterDev(ot_testPassContext(), unit, "u", start, end);
            });
        EXPECT_EQ(ended, c.ends) << printed;
        for (const char* m : c.messages) EXPECT_NE(withDamageReason(printed).find(m), std::string::npos) << m << "\n" << printed;
        if (c.messages.empty()) {
            // The prefix covers 2403, 2404 and 2405 alike, so a case without messages must print
            // none of them.
            EXPECT_EQ(printed.find("L24"), std::string::npos) << printed;
        }
        if (!c.ends) {
            EXPECT_EQ(in_Link_RegInf(ot_testPassContext().reader).fixed, c.fixed);
        }
    }
    ot_testPassContext().reader.m_linkRegisters = LINK_REGINF{};
    in_Init_Opt_Globals(ot_testPassContext());
}

TEST_F(OTLinkSettingsTest, UnsupportedOptimizations) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        // Starting from 0xFFFF, bit 0x080 takes away 0x0060, which gives 0xFF9F. The nine bits of
        // 0x01FF therefore clear ten, which gives 0xFC00, and the third byte of that block leaves
        // no trace in the result. Unlike the other kinds, this odd-sized block does not end the
        // run.
        uint16_t support;
    } cases[] = {
        {"no block", {}, 0xFFFF},
        {"bit 0x080 clears two", {0x00, 0x80}, 0xFF9F},
        {"every bit", {0x01, 0xFF, 0x12}, 0xFC00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_Init_Opt_Globals(ot_testPassContext());
        // 0 is not the expected value of any case, so a run that ended before the value was stored
        // fails the comparison too.
        uint16_t support = 0;
        auto [printed, ended] = readUnits(
            {c.payload}, IOP_SUPPORT_OPT_KIND,
            [](OBObjectFile* unit, const uint8_t* start, const uint8_t* end) {
                in_Cmplinfv5_SupportOptKindDev(ot_testPassContext(), unit, "u", start, end);
            },
            &support);
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(support, c.support);
    }
    in_Init_Opt_Globals(ot_testPassContext());
}

TEST_F(OTLinkSettingsTest, PicPidOverUnits) {
    struct Case {
        const char* name;
        // In the first byte 0x40 says that PIC is stated and 0x80 that it is on; 0x10 and 0x20 do
        // the same for PID, and the second byte is the base register. So 0xC0 then 0x40 is a
        // conflict, while 0x00 states nothing and leaves the setting to a later unit. A missing
        // block is not the same as 0x00: after PIC on it counts as off. Bases are compared only
        // with PID on.
        std::vector<std::vector<uint8_t>> units;
        std::vector<const char*> messages;
        bool ends;
    } cases[] = {
        {"PIC on, then a unit without the block", {{0xC0, 0}, {}}, {"L2405", "\"pic\""}, true},
        {"PIC on twice, then stated off", {{0xC0, 0}, {0xC0, 0}, {0x40, 0}}, {"L2405"}, true},
        {"PID on with base 13, then 14", {{0x30, 13}, {0x30, 14}}, {"L2404", "\"pid\""}, true},
        {"PID off with different bases", {{0x10, 13}, {0x10, 14}}, {}, false},
        {"both differ", {{0xF0, 13}, {0x50, 13}}, {"L2405", "L2404"}, true},
        {"a unit that states nothing", {{0x00, 0}, {0x80, 0}, {0xC0, 0}}, {}, false},
        {"a block of 3 bytes", {{0xC0, 0, 0}}, {"(8009)", "PIC-PID"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in_Init_Opt_Globals(ot_testPassContext());
        // Holds what the first stating unit fixed, so it must last through all units of a case and
        // be emptied before the next.
        ot_testPassContext().reader.m_picPid = PICPID_INF{};
        std::vector<std::unique_ptr<OBObjectFile>> units;
        testing::internal::CaptureStdout();
        bool ended = false;
        try {
            for (const auto& payload : c.units) {
                units.push_back(std::make_unique<OBObjectFile>(0));
                OBObjectFile& unit = *units.back();
                // The kind defaults to IOP_PIC_PID, and an empty payload gives an image without
                // that block.
                unit.m_information = unitImage(payload);
                const uint8_t* start = unit.m_information.data();
                const uint8_t* end = start + unit.m_information.size();
                in_Clear_Block_Table(ot_testPassContext().reader);
                ASSERT_EQ(in_Check_IOP_Header(ot_testPassContext().reader, &unit, "u", start, end), 0);
                ASSERT_EQ(in_Make_Block_Table(ot_testPassContext().reader, &unit, "u", start, end), 0);
                // Called for units without the block as well, since its absence is itself compared
                // with what was fixed. It needs only the header check and the block table, so
                // strings and module block are not read here.
                in_Cmplinfv3_PicPidDev(ot_testPassContext(), &unit, "u", start, end);
            }
        } catch (const RBExit&) {
            ended = true;
        }
        CMMessage::instance().flushMessage();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ended, c.ends) << printed;
        for (const char* m : c.messages) EXPECT_NE(withDamageReason(printed).find(m), std::string::npos) << m << "\n" << printed;
        if (c.messages.empty()) {
            EXPECT_EQ(printed.find("L24"), std::string::npos) << printed;
        }
        for (auto& u : units) oc_freeObjOpt(u.get());
    }
    // The pass context outlives the test, so the last case's settings are taken out of it for
    // whichever test runs next.
    ot_testPassContext().reader.m_picPid = PICPID_INF{};
    in_Init_Opt_Globals(ot_testPassContext());
}
}  // namespace
