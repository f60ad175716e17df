// The register-information mask and its three dumps.
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OT/iop/in_cainf_reginfo_wz.h"

namespace {
// Builds a RegisterInfo from a LINK_REGINF for each row, then checks the combined mask and the
// exact text of the three dumps. The fast-interrupt registers come in as a bit mask and the bases
// as register numbers; the mask joins both.
class OTRegInfoWZTest : public RBTest {};

TEST_F(OTRegInfoWZTest, MaskAndDumps) {
    const struct Case {
        const char* name;
        uint32_t fast;
        uint8_t rom, ram, sfr;
        // A base number n adds bit n, while 0 means no base and adds nothing: bases 8, 9 and 5
        // with fast bits 10 and 12 give bits 5, 8, 9, 10 and 12.
        uint32_t mask;
        const char* fastText;
        const char* baseText;
        const char* fixedText;
    } cases[] = {
        {"nothing reserved", 0, 0, 0, 0, 0, "   None\n", " <ROM>\n   None\n <RAM>\n   None\n <SFR>\n   None\n", ""},
        {"a ROM base register", 0, 13, 0, 0, 1u << 13, "   None\n", " <ROM>\n   R13\n <RAM>\n   None\n <SFR>\n   None\n",
         "   R13\n"},
        {"fast-interrupt registers and bases", (1u << 10) | (1u << 12), 8, 9, 5,
         (1u << 10) | (1u << 12) | (1u << 8) | (1u << 9) | (1u << 5), "   R10\n   R12\n",
         " <ROM>\n   R8\n <RAM>\n   R9\n <SFR>\n   R5\n", "   R8\n   R9\n   R10\n   R12\n   ?????\n"},
        {"a fast-interrupt register outside R10 to R13", 1u << 3, 0, 0, 0, 1u << 3, "   ?????\n",
         " <ROM>\n   None\n <RAM>\n   None\n <SFR>\n   None\n", "   ?????\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LINK_REGINF registers{};
        registers.fixed = c.fast;
        registers.firstRom = c.rom, registers.firstRam = c.ram, registers.firstSfr = c.sfr;
        RegisterInfo info(registers);
        EXPECT_EQ(info.getFixedRegisterMask(), c.mask);
        auto [fast, e1] = runCaptured([&] { info.dumpFastInterruptRegisters(); });
        EXPECT_EQ(fast, std::string("===== Fast Interrupt Register No =====\n") + c.fastText);
        auto [base, e2] = runCaptured([&] { info.dumpBaseRegisters(); });
        EXPECT_EQ(base, std::string("===== Base Register No =====\n") + c.baseText);
        auto [fixed, e3] = runCaptured([&] { info.dumpFixedRegisters(); });
        EXPECT_EQ(fixed, std::string("===== Fixed Register No =====\n") + c.fixedText);
    }
}
}  // namespace
