// The dumps of the stack-information records: one line per meaning of the
// attribute bits, the texts of unknown kinds, and a warning for each reserved
// bit or byte that is set; the list dumps of stack accesses and ORG/ALIGN
// gaps, and the VN offset record, whole.
#include <cstdio>
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/dump/ex_dump.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/update/oc_updat.h"

namespace {
// Fills stack-information, gap and VN offset records by hand and compares what their dumps write
// to stdout with expected text. Attribute dumps are checked by lines that must appear and lines
// that must not, while list dumps and the VN record are mostly compared whole. Every dump runs
// through printed, and hex8 supplies the addresses, which change from run to run. The CPU mode is
// the one global touched; it is changed at the very end and put back.
class OTSniDumpTest : public RBTest {};

// Capturing takes over stdout for the whole process and allows one capture at a time, so f must
// not call printed or start a capture itself.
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
    SNI_CHILD asmCall{};
    asmCall.sni_child_attribute = 0x0C00;
    SNI_CHILD odd{};
    // 0xF1C5 sets bits 15 to 12, leaves the 0x0C00 field at 0 (a normal function), fills the
    // 0x0180 field (PC-relative), sets bit 6 and leaves 5 in the reserved bits 5-0. Fields print a
    // line even when 0; plain flags such as bit 15 are silent when clear.
    odd.sni_child_attribute = 0xF1C5;
    // Reserved bytes are reported one by one: byte 1 gets a warning, while byte 0, still 0, must
    // not be mentioned.
    odd.sni_child_reserved[1] = 0x3C;
    SNI_OWN rtos{};
    rtos.sni_own_rtos_info = 9;
    rtos.sni_own_variable_prm_info = 1;
    // 0x13 is bits 4, 1 and 0: bit 1 falls in the reserved pair 2-1 and draws the warning, while
    // bits 7 and 3 are clear and print nothing.
    rtos.sni_own_attribute = 0x13;
    SNI_VAR var{};
    // 0x21 is bits 5 and 0. Bit 4 is clear but still gets a line, since OFF has a meaning of its
    // own (global variable); bit 0 trips the reserved check of bits 3-0.
    var.sni_var_attribute = 0x21;
    var.sni_var_dummy[2] = 7;
    // The dumps run while this table is being initialised, so the records must be completely
    // filled in before it.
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
        // rfind with position 0 can match only at the start, so the opening rule must be the first
        // thing printed.
        EXPECT_EQ(c.text.rfind("===vvvv", 0), 0u) << c.text;
        EXPECT_NE(c.text.find("===^^^^"), std::string::npos) << c.text;
        for (const char* line : c.lines) EXPECT_NE(c.text.find(line), std::string::npos) << line << "\n" << c.text;
        for (const char* line : c.absent) EXPECT_EQ(c.text.find(line), std::string::npos) << line << "\n" << c.text;
    }
}

// Eight digits is a minimum width: a longer address keeps its upper digits, and null gives eight
// zeros.
std::string hex8(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return p ? b : "00000000";
}

TEST_F(OTSniDumpTest, ListDumpsPrintEveryRecord) {
    const std::string open = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n", close = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";
    // The register -2 must print as the single byte 0xfe, without sign extension to a wider
    // number. The index in STKACC(n) is the place in the chain, so this record, linked from first,
    // becomes number 1.
    STKACC second{0x2C, 4, 1, -2, 3, nullptr};
    STKACC first{10, 6, 0, 14, 1, &second};
    EXPECT_EQ(printed([&] { ex_STKACC_Dump(&first); }),
              open + "ex_STKACC_Dump(STKACC *p)\n<<< Stack Access Table >>>\n" +
                  "STKACC(0)\n\tstkacc_offset(10l,0x0000000a)...stkacc_cmdsize(0x00000006)\n" +
                  "\tstkacc_chg(0x00)...stkacc_reg(0x0e)...stkacc_nexttblp(0x" + hex8(&second) + ")\n" +
                  "stkacc_eainf = 0x01\n" +
                  "STKACC(1)\n\tstkacc_offset(44l,0x0000002c)...stkacc_cmdsize(0x00000004)\n" +
                  "\tstkacc_chg(0x01)...stkacc_reg(0xfe)...stkacc_nexttblp(0x00000000)\n" + "stkacc_eainf = 0x03\n" +
                  close);
    EXPECT_EQ(printed([] { ex_STKACC_Dump(nullptr); }),
              open + "ex_STKACC_Dump(STKACC *p)\n<<< Stack Access Table >>>\n" + close);

    // Both ORG and ALIGN: the ALIGN name comes first.
    OR_AL_INF align{nullptr, OR_AL_ORG_ON | OR_AL_ALIGN_ON | OR_AL_GAPSIZ_UP, 0x20, 2, -2, 0x22, 0, 4};
    // In both records the offset follows the gap: 0x10 + 6 = 0x16 here, 0x20 + 2 = 0x22 in align.
    // The update size of -2 there prints as 32 bits, fffffffe.
    OR_AL_INF org{&align, OR_AL_ORG_ON, 0x10, 6, 0, 0x16, 3, 0};
    EXPECT_EQ(printed([&] { ex_OR_AL_INF_Dump(&org); }),
              ">>> OR_AL_INF Dump Start<<<\n"
              "\t[0]...Current<" + hex8(&org) + ">\n" +
                  "\tor_al_info<00000001>:OR_AL_ORG_ON /\n"
                  "\tor_al_gap_secoffset<00000010> or_al_gap_size<00000006>\n"
                  "\t                   or_gap_update_size<00000000>\n"
                  "\tor_al_secoffset<00000016> or_al_change_value<00000003>\n"
                  "\tor_al_align_value<00000000>(.ALIGN=00000000)\n"
                  "\tor_al_nextp<" + hex8(&align) + ">\n" +
                  "\t[1]...Current<" + hex8(&align) + ">\n" +
                  "\tor_al_info<0000000b>:OR_AL_GAPSIZ_UP OR_AL_ALIGN_ON OR_AL_ORG_ON /\n"
                  "\tor_al_gap_secoffset<00000020> or_al_gap_size<00000002>\n"
                  "\t                   or_gap_update_size<fffffffe>\n"
                  "\tor_al_secoffset<00000022> or_al_change_value<00000000>\n"
                  "\tor_al_align_value<00000004>(.ALIGN=00000004)\n"
                  "\tor_al_nextp<00000000>\n"
                  ">>> OR_AL_INF Dump End<<<\n");
    EXPECT_EQ(printed([] { ex_OR_AL_INF_Dump(nullptr); }), ">>> OR_AL_INF Dump Start<<<\n>>> OR_AL_INF Dump End<<<\n");
}

TEST_F(OTSniDumpTest, VnOffsetRecord) {
    const std::string open = "===vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv===\n", close = "===^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^===\n";
    // A branch word of BSR with a condition: BSR wins, and bit 8 is D:8.
    OFFINF_VN bsr{};
    bsr.secoffset = 0x12;
    bsr.off_inf = OFFVN_ABS | OFFVN_DEL_ON;
    bsr.reltblp_posp = 3;
    bsr.off_disp = 0x40;
    bsr.off_bra_kind = 0x0117;
    // 0x0400 is bit 10, inside the reserved range 15-10, so the warning follows this kind and not
    // off_bra_kind, whose 0x0117 has none of those bits. With the D:8 bit clear the width reads
    // D:16.
    bsr.off_bra_kindc = VNBRA_REL | VNBRA_FUNCALL | 0x0400 | 0x0F;
    bsr.off_dispc = 0x42;
    EXPECT_EQ(printed([&] { ex_OFFINF_VN_Dump(&bsr); }),
              open + "ex_OFFINF_VN_Dump(0x" + hex8(&bsr) + ")\n" +
                  "  objfil_posp  obsecsub_posp  secsub_posp  secoffset\n"
                  "  0x00000000   0x00000000     0x00000000   0x00000012\n"
                  "  symtbl_posp  reltblp_posp  nexttblp    off_data_size\n"
                  "  0x00000000   0x00000003    0x00000000  0x00000000\n"
                  "  off_inf = 0x11\n"
                  "  DBL_LABEL DATAINCODE INDREG  ABS  UP_ON  OFF_DEL_ON MAKE_ON DEL_ON\n"
                  "  0         0          0       1    0      0          0       1\n"
                  "  off_bra_kind  = 0x0117  off_disp  = 0x00000040\n"
                  "  [OFF_REL : OFF]  [OFF_FUNCALL : OFF]  [Instruction : BSR D:8 ]\n"
                  "  off_bra_kindc = 0x068f  off_dispc = 0x00000042\n"
                  "  *** warning *** bit.15-10:Reserved is ON\n"
                  "  [OFF_REL : ON ]  [OFF_FUNCALL : ON ]  [Instruction : BLE D:16]\n" +
                  close);
    // Data in code prints no branch lines; JMP and JSR name no width.
    OFFINF_VN data{};
    data.off_inf = OFFVN_DATAINCODE;
    // The branch kind is set on purpose: the lines must be missing because of the data flag, not
    // because the kind is 0.
    data.off_bra_kind = VNBRA_REL;
    std::string text = printed([&] { ex_OFFINF_VN_Dump(&data); });
    EXPECT_EQ(text.find("[Instruction"), std::string::npos) << text;
    EXPECT_EQ(printed([] { ex_VnBranchKind_Print(VNBRA_JMP | VNBRA_JSR); }),
              "  [OFF_REL : OFF]  [OFF_FUNCALL : OFF]  [Instruction : JMP]\n");
    EXPECT_EQ(printed([] { ex_VnBranchKind_Print(VNBRA_JSR | VNBRA_D8); }),
              "  [OFF_REL : OFF]  [OFF_FUNCALL : OFF]  [Instruction : JSR]\n");
    // EXPECT_EQ does not leave the test on a mismatch, so the mode is put back below either way.
    uint32_t mode = ot_testGlobals().m_cpuMode;
    ot_testGlobals().m_cpuMode = 0x20;
    EXPECT_EQ(printed([] { ex_RegisterOffinfVN_Dump(ot_testPassContext()); }), "CPU TYPE is not VN");
    ot_testGlobals().m_cpuMode = mode;
}
}  // namespace
