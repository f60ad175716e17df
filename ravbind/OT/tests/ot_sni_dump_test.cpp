// The dumps of the stack-information records: one line per meaning of the
// attribute bits, the texts of unknown kinds, and a warning for each reserved
// bit or byte that is set.
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OT/ex_dump.h"
#include "OT/in_cainf_function.h"
#include "OT/oc_records.h"

namespace {
class OTSniDumpTest : public RBTest {};

// Ends the capture before it returns, so calls may follow one another but must not nest. The case
// table below keeps to this because a braced list evaluates its entries in order.
template <class F>
std::string printed(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST_F(OTSniDumpTest, AttributeLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<const char*> lines, absent;
    };
    // The records start as zeros, so a dumped line comes either from a value set here or from the
    // text that a zero field has, such as Absolute Address.
    SNI_CHILD asmCall{};
    asmCall.sni_child_attribute = 0x0C00;
    SNI_CHILD odd{};
    // 0xF1C5 sets bits 15 to 12, the field value 0x0180, bit 6, and the reserved bits 2 and 0. The
    // function kind stays 0 and still prints its line.
    odd.sni_child_attribute = 0xF1C5;
    odd.sni_child_reserved[1] = 0x3C;
    SNI_OWN rtos{};
    rtos.sni_own_rtos_info = 9;
    rtos.sni_own_variable_prm_info = 1;
    // 0x13 is bits 4, 1 and 0: two known flags and one bit of the reserved pair. Bits 7 and 3 are
    // clear and must print nothing.
    rtos.sni_own_attribute = 0x13;
    SNI_VAR var{};
    // 0x21 is bits 5 and 0. Bit 4 is clear but still has a line, its OFF text.
    var.sni_var_attribute = 0x21;
    var.sni_var_dummy[2] = 7;
    Case cases[] = {
        {"an assembly callee", printed([&] { ex_SNI_CHILD_Dump(&asmCall); }),
         {"sni_child_attribute = 0x0c00\n", "  value: 0x0C00:Non-Addition or ASM\n",
          "  value: 0x0000:Absolute Address\n"},
         {"Bit15", "warning"}},
        {"every flag and reserved bits", printed([&] { ex_SNI_CHILD_Dump(&odd); }),
         {"  Bit15: Other(JSR @Rn,etc)\n", "  Bit14: Address Reference\n", "  Bit13: Non-Definition Symbol\n",
          "  Bit12:ON:Static/OFF:Global Function\n", "  value: 0x0000:Nomal Function\n",
          "  value: 0x0180:PC-Relative\n", "  Bit6: Vertual Function\n", "  *** warning *** Bit5-0: Reserved is not 0\n",
          "*** warning *** sni_child_dummy[1] = 0x3c\n"},
         {"sni_child_dummy[0]"}},
        {"an unknown kind of function", printed([&] { ex_SNI_OWN_Dump(&rtos); }),
         {"sni_own_rtos_info = 9\n  ?????\n", "  Variable Parameter Function\n", "  Bit4: ON:Static Function\n",
          "  *** warning *** Bit2-1: Reserved is not 0\n", "  Bit0: Stack Change\n"},
         {"Bit7", "Bit3"}},
        {"an undefined variable", printed([&] { ex_SNI_VAR_Dump(&var); }),
         {"sni_var_attribute = 0x21  ", "  Bit5: Undefine Variable Symbol\n", "  Bit4: OFF:Global Variable\n",
          "  *** warning *** Bit3-0: Reserved is not 0\n", "*** warning *** sni_var_dummy[2] = 0x0007\n"},
         {"sni_var_dummy[0]", "Bit7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.rfind("===vvvv", 0), 0u) << c.text;
        EXPECT_NE(c.text.find("===^^^^"), std::string::npos) << c.text;
        // The lines are looked up one by one, so their order in the dump is not checked.
        for (const char* line : c.lines) EXPECT_NE(c.text.find(line), std::string::npos) << line << "\n" << c.text;
        for (const char* line : c.absent) EXPECT_EQ(c.text.find(line), std::string::npos) << line << "\n" << c.text;
    }
}
}  // namespace
