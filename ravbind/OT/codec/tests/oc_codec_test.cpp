// The KX codec against the assembler: every instruction record is written as
// a statement with sample operands, assembled by asmkx in both byte orders,
// decoded back to the record and its operands, and encoded to the same bytes.
// Then each field one past its limit must be declined, never truncated.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_symbl.h"
#include "OT/cache/ca_main.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/driver/tests/ot_test_piece.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_delsym.h"
#include "OT/update/oc_symname.h"
#include "asmkx.h"

namespace {

const char* const kModels[] = {"kxb", "kxe", "kxbf", "kxm", "kxmfpu", "kxg", "kxgl", "kxgldsp",
                               "kxd", "kxdsp", "kxddsp", "kxa"};
const char* const kSys[] = {"MACH", "MACL", "PR", "SR", "GBR", "VBR", "SSR", "SPC", "FPUL", "FPSCR"};

struct Sample {
    std::string text;
    EA_TBL_KX ea[2]{};
};

std::string reg(const EAPAT_KX& r, int i, uint8_t* number) {
    uint8_t cls = r.kx_cls[i];
    const KX_FLD& f = r.kx_fld[i];
    bool n = f.pos == 1;  // the field in the first byte is the destination's
    if (!f.pos) {
        *number = r.kx_reg[i];  // an implied register: R0, or the R15 of the stack forms
        return (cls == KXR_FR ? "FR" : "R") + std::to_string(*number);
    }
    switch (cls) {
    case KXR_FR: *number = n ? 5 : 3; return n ? "FR5" : "FR3";
    case KXR_DR: *number = n ? 4 : 2; return n ? "DR4" : "DR2";
    case KXR_FV: *number = f.off == 4 ? 4 : 8; return f.off == 4 ? "FV4" : "FV8";
    default: *number = n ? 5 : 3; return n ? "R5" : "R3";
    }
}

// The statement of a record with sample operands, and the operands that
// decoding it must give.  The label T sits at offset 16 of the section.
Sample sampleOf(const EAPAT_KX& r) {
    Sample s;
    s.text = r.kx_name;
    int scale = r.kx_size == 1 ? 1 : r.kx_size == 2 ? 2 : 4;
    for (int i = 0; i < r.kx_eacnt; ++i) {
        EA_TBL_KX& ea = s.ea[i];
        ea.ea_type = uint8_t(r.kx_type[i]);
        uint8_t n = 0;
        std::string text;
        switch (ea.ea_type) {
        case KXEA_REG: text = reg(r, i, &n); break;
        case KXEA_IND: text = "@" + reg(r, i, &n); break;
        case KXEA_PREDEC: text = "@-" + reg(r, i, &n); break;
        case KXEA_POSTINC: text = "@" + reg(r, i, &n) + "+"; break;
        case KXEA_IMM: text = "#90"; ea.ea_const = 90; break;
        case KXEA_DISP4: text = "@(" + std::to_string(3 * scale) + "," + reg(r, i, &n) + ")"; ea.ea_const = 3; break;
        case KXEA_R0IDX: text = "@(R0," + reg(r, i, &n) + ")"; break;
        case KXEA_DISPGBR: text = "@(" + std::to_string(5 * scale) + ",GBR)"; ea.ea_const = 5; break;
        case KXEA_R0GBR: text = "@(R0,GBR)"; break;
        case KXEA_DISPPC:  // the repeat addresses (LDRS, LDRE) count half-words
            text = "@(12,PC)";
            ea.ea_const = r.kx_size == 2 || r.kx_op == 110 || r.kx_op == 111 ? 6 : 3;
            break;
        case KXEA_PCREL8: case KXEA_PCREL12: text = "T"; ea.ea_const = 6; break;
        case KXEA_PCREG: text = reg(r, i, &n); break;
        case KXEA_SYSREG: n = r.kx_reg[i]; text = kSys[n]; break;
        case KXEA_IMM20:  // MOVI20S loads its field shifted left by 8
            text = r.kx_op == 117 ? "#19088640" : "#74565";
            ea.ea_const = 74565;
            break;
        case KXEA_IMM3: text = "#5"; ea.ea_const = 5; break;
        case KXEA_TBRIND: text = "@@(20,TBR)"; ea.ea_const = 5; break;
        case KXEA_DISP12:
            text = "@(" + std::to_string(100 * scale) + "," + reg(r, i, &n) + ")";
            ea.ea_const = 100;
            break;
        default: ADD_FAILURE() << r.kx_name << ": no sample for operand type " << int(ea.ea_type);
        }
        ea.ea_reg = uint8_t(r.kx_cls[i] + n);
        s.text += (i ? "," : " ") + text;
    }
    return s;
}

std::string sourceFor(const std::string& statement) {
    return " .SECTION P,CODE,ALIGN=4\n " + statement + "\n .ORG 16\nT: .DATA.L 0\n .END\n";
}

std::string hex(const uint8_t* b, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", b[i]);
        s += buf;
    }
    return s;
}

class OTCodecTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        ot_testTables().m_cpumod = 0x120;
        ot_testTables().m_cpulittle = 0;
        ot_testGlobals().m_machine = 42;
        ot_testGlobals().m_elfFlags = 4;  // a KX-M model: the 32-bit forms may occur
    }
    void TearDown() override {
        ot_testTables().m_cpumod = 0;
        ot_testTables().m_cpulittle = 0;
        ot_testGlobals().m_machine = 0;
        ot_testGlobals().m_elfFlags = 0;
        RBTest::TearDown();
    }
    static PSDTBL tableOf(const EAPAT_KX& r, EA_TBL_KX* ea) {
        PSDTBL t;
        std::memset(&t, 0, sizeof t);
        t.psd_op = r.kx_op;
        t.psd_size = int8_t(r.kx_size);
        t.psd_eacnt = r.kx_eacnt;
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
        return t;
    }
    static uint16_t decode(const uint8_t* bytes, uint32_t n, PSDTBL* t, EA_TBL_KX* ea) {
        std::memset(t, 0, sizeof *t);
        t->psd_eatbl[0] = &ea[0];
        t->psd_eatbl[1] = &ea[1];
        return oc_obtopse_without_eatbl__noopt(ot_testPassContext(), n, bytes, 0, t);
    }
    // Runs f, which must end the run; what it printed.
    template <class F>
    static std::string runEnding(F f) {
        testing::internal::CaptureStdout();
        bool ended = false;
        try {
            f();
        } catch (const RBExit&) {
            ended = true;
        }
        CMMessage::instance().flushMessage();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended) << printed;
        return printed;
    }
    static uint16_t recordCode(const EAPAT_KX* r) {
        if (r >= oc_kx32tbl && r < oc_kx32tbl + oc_kx32cnt) return uint16_t(4000 + (r - oc_kx32tbl));
        return uint16_t(r - oc_kx16tbl);
    }
};

TEST_F(OTCodecTest, EveryRecordRoundTripsThroughTheAssembler) {
    std::vector<const EAPAT_KX*> records;
    // (the DSP forms have a test of their own)
    for (size_t c = 1; c < oc_kx16cnt; ++c)
        if (!oc_kxIsDsp(oc_kx16tbl[c].kx_op)) records.push_back(&oc_kx16tbl[c]);
    for (size_t c = 0; c < oc_kx32cnt; ++c)
        if (!oc_kxIsDsp(oc_kx32tbl[c].kx_op)) records.push_back(&oc_kx32tbl[c]);
    for (const EAPAT_KX* r : records) {
        Sample s = sampleOf(*r);
        uint32_t length = recordCode(r) >= 4000 ? 4 : 2;
        for (int little = 0; little < 2; ++little) {
            SCOPED_TRACE(s.text + (little ? " (little-endian)" : " (big-endian)"));
            asmkx::BufferResult asmResult;
            bool assembled = false;
            for (const char* model : kModels) {
                asmResult = asmkx::As_runBuffer(sourceFor(s.text),
                                                {std::string("-cpu=") + model, little ? "-endian=little" : "-endian=big"});
                if (asmResult.status == 0 && asmResult.errors == 0 && asmResult.code.size() >= length) {
                    assembled = true;
                    break;
                }
            }
            ASSERT_TRUE(assembled) << "no model assembles it: " << asmResult.output;
            const uint8_t* bytes = asmResult.code.data();
            ot_testTables().m_cpulittle = uint32_t(little);

            // Encoding the record's own table gives the assembler's bytes.
            EA_TBL_KX ea[2] = {s.ea[0], s.ea[1]};
            PSDTBL t = tableOf(*r, ea);
            OBJCODE out{};
            ASSERT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0);
            EXPECT_EQ(uint32_t(out.objlen), length);
            EXPECT_EQ(hex(out.objdata, length), hex(bytes, length));

            // Decoding gives the operation and, where this record is the one
            // the map picks (single precision wins over the double forms that
            // share its words), the record and its operands.
            PSDTBL d;
            EA_TBL_KX dea[2];
            ASSERT_EQ(decode(bytes, 4, &d, dea), length);
            EXPECT_EQ(d.psd_op, r->kx_op);
            uint16_t code = 0;
            uint8_t word[4] = {bytes[little], bytes[1 - little], bytes[2 + little], bytes[3 - little]};
            oc_searchmap_kx(ot_testPassContext(), &code, word, nullptr);
            if (r->kx_group != 0x10) {
                EXPECT_EQ(code, recordCode(r));
                EXPECT_EQ(d.psd_eacnt, r->kx_eacnt);
                EXPECT_EQ(d.psd_size, int8_t(r->kx_size));
                for (int i = 0; i < r->kx_eacnt; ++i) {
                    EXPECT_EQ(dea[i].ea_type, s.ea[i].ea_type) << "operand " << i;
                    EXPECT_EQ(dea[i].ea_reg, s.ea[i].ea_reg) << "operand " << i;
                    EXPECT_EQ(dea[i].ea_const, s.ea[i].ea_const) << "operand " << i;
                }
            }
            // And the decoded table encodes back to the same bytes.
            OBJCODE again{};
            ASSERT_EQ(oc_psetoob(ot_testTables(), &d, &again), 0);
            EXPECT_EQ(hex(again.objdata, length), hex(bytes, length));
        }
    }
}

// Two links alive in one process, each with its own mode word and byte
// order: each decodes and encodes by its own, and keeps its own record of
// the instruction analysed last.
TEST_F(OTCodecTest, EachLinkDecodesByItsOwnMode) {
    OCLinkTables tables;
    INOptGlobals globals;
    INReaderState reader;
    OTPassStates passes;
    globals.m_machine = ot_testGlobals().m_machine;
    globals.m_elfFlags = ot_testGlobals().m_elfFlags;
    const OTPassContext first = ot_testPassContext();  // KX, big-endian
    const OTPassContext second = ot_passContext(tables, globals, passes, reader);
    tables.m_cpumod = 0x120;
    tables.m_cpulittle = 1;
    const uint8_t add[] = {0x32, 0x1C}, nop[] = {0x00, 0x09};
    const uint8_t addLittle[] = {0x1C, 0x32}, nopLittle[] = {0x09, 0x00};
    const struct {
        const char* name;
        const OTPassContext& cx;
        const uint8_t* bytes;
        uint16_t op;
    } cases[] = {
        {"ADD, big-endian link", first, add, 1},
        {"ADD, little-endian link", second, addLittle, 1},
        {"NOP, little-endian link", second, nopLittle, KXOP_NOP},
        {"NOP, big-endian link", first, nop, KXOP_NOP},
    };
    for (const auto& c : cases) {
        PSDTBL d{};
        EA_TBL_KX ea[2];
        d.psd_eatbl[0] = &ea[0];
        d.psd_eatbl[1] = &ea[1];
        ASSERT_EQ(oc_obtopse_without_eatbl__noopt(c.cx, 2, c.bytes, 0, &d), 2) << c.name;
        EXPECT_EQ(d.psd_op, c.op) << c.name;
        EXPECT_EQ(oc_lastKxRecord(c.cx).kx_op, c.op) << c.name;
        // The same table written back by each link: in that link's order.
        OBJCODE big{}, little{};
        ASSERT_EQ(oc_psetoob(first.tables, &d, &big), 0) << c.name;
        ASSERT_EQ(oc_psetoob(second.tables, &d, &little), 0) << c.name;
        EXPECT_EQ(hex(big.objdata, 2), hex(c.op == 1 ? add : nop, 2)) << c.name;
        EXPECT_EQ(hex(little.objdata, 2), hex(c.op == 1 ? addLittle : nopLittle, 2)) << c.name;
    }
    // The other link's last instruction is still its own.
    EXPECT_EQ(oc_lastKxRecord(second).kx_op, KXOP_NOP);
    // A link of a family whose codec this linker does not hold knows none of
    // the words the KX links read, and writes none.
    tables.m_cpumod = 0;
    PSDTBL d{};
    EA_TBL_KX ea[2];
    d.psd_eatbl[0] = &ea[0];
    d.psd_eatbl[1] = &ea[1];
    EXPECT_EQ(oc_obtopse_without_eatbl__noopt(second, 2, add, 0, &d), 0xFFFF);
    ASSERT_EQ(oc_obtopse_without_eatbl__noopt(first, 2, add, 0, &d), 2);
    OBJCODE none{};
    EXPECT_EQ(oc_psetoob(second.tables, &d, &none), 0xFFFF);
    EXPECT_EQ(none.objlen, 0);
}

TEST_F(OTCodecTest, TheExampleWordsOfBothByteOrders) {
    const uint8_t big[] = {0x32, 0x1C}, little[] = {0x1C, 0x32};
    for (int order = 0; order < 2; ++order) {
        ot_testTables().m_cpulittle = uint32_t(order);
        PSDTBL d;
        EA_TBL_KX ea[2];
        ASSERT_EQ(decode(order ? little : big, 2, &d, ea), 2);
        EXPECT_EQ(d.psd_op, 1);  // ADD R1,R2
        EXPECT_EQ(ea[0].ea_reg, KXR_RN + 1);
        EXPECT_EQ(ea[1].ea_reg, KXR_RN + 2);
    }
    // FADD with even register fields is read as the single-precision form.
    ot_testTables().m_cpulittle = 0;
    const uint8_t fadd[] = {0xF4, 0x20};
    PSDTBL f;
    EA_TBL_KX fea[2];
    ASSERT_EQ(decode(fadd, 2, &f, fea), 2);
    EXPECT_EQ(f.psd_size, 4);
    EXPECT_EQ(fea[0].ea_reg, KXR_FR + 2);
    EXPECT_EQ(fea[1].ea_reg, KXR_FR + 4);
    // A 12-bit displacement of 0x800 is -2048, an #imm of 0xFF is -1.
    const uint8_t bra[] = {0xA8, 0x00}, mov[] = {0xE3, 0xFF};
    PSDTBL d;
    EA_TBL_KX ea[2];
    ASSERT_EQ(decode(bra, 2, &d, ea), 2);
    EXPECT_EQ(ea[0].ea_const, -2048);
    ASSERT_EQ(decode(mov, 2, &d, ea), 2);
    EXPECT_EQ(ea[0].ea_const, -1);
}

// The set-up asks the operation at an offset of a piece's code through the
// decoder the codec registers: the word at the offset in the link's byte
// order, whatever stands around it.
TEST_F(OTCodecTest, TheSetUpsOperationAtAnOffsetIsTheCodecsDecode) {
    struct Case {
        const char* name;
        uint8_t word[2];  // big-endian
        uint16_t op;
    };
    const Case cases[] = {
        {"BRA", {0xA0, 0x10}, KXOP_BRA},
        {"BRA backward", {0xAF, 0xFE}, KXOP_BRA},
        {"BSR", {0xB0, 0x02}, KXOP_BSR},
        {"NOP", {0x00, 0x09}, KXOP_NOP},
        {"RTS", {0x00, 0x0B}, KXOP_RTS},
        {"JSR @R1", {0x41, 0x0B}, KXOP_JSR},
    };
    for (const Case& c : cases) {
        for (int little = 0; little < 2; ++little) {
            SCOPED_TRACE(std::string(c.name) + (little ? " little" : " big"));
            ot_testTables().m_cpulittle = uint32_t(little);
            // A NOP in front and behind, so that the offset is what picks the word.
            uint8_t bytes[6] = {0x00, 0x09, c.word[0], c.word[1], 0x00, 0x09};
            if (little)
                for (int k = 0; k < 6; k += 2) std::swap(bytes[k], bytes[k + 1]);
            OTTestPiece piece;
            OBObject code(bytes, sizeof bytes);
            piece.sub.m_object = &code;
            EXPECT_EQ(in_Decode_KX_Op(ot_testPassContext(), &code, &piece.unitNode, &piece.subNode, 2), c.op);
            // The last word of the code, with nothing behind it.
            OBObject tail(bytes, 4);
            piece.sub.m_object = &tail;
            EXPECT_EQ(in_Decode_KX_Op(ot_testPassContext(), &tail, &piece.unitNode, &piece.subNode, 2), c.op);
            piece.sub.m_object = nullptr;
        }
    }
    ot_testTables().m_cpulittle = 0;
}

TEST_F(OTCodecTest, UnknownWordsAreLeftAlone) {
    // Words no record describes, and a 32-bit form on a model without them.
    ot_testGlobals().m_elfFlags = 0;
    const uint8_t words[][4] = {{0xFF, 0xFF, 0, 0}, {0x00, 0x00, 0, 0}, {0x30, 0x01, 0x20, 0x10}, {0xF0, 0xFE, 0, 0}};
    for (const auto& w : words) {
        PSDTBL d;
        EA_TBL_KX ea[2];
        EXPECT_EQ(decode(w, 4, &d, ea), 0xFFFF) << hex(w, 2);
        EXPECT_EQ(d.psd_op, 0) << hex(w, 2);
    }
    // A 32-bit form cut short by the end of the code is unknown too.
    ot_testGlobals().m_elfFlags = 2;
    const uint8_t wide[] = {0x30, 0x01};
    PSDTBL d;
    EA_TBL_KX ea[2];
    EXPECT_EQ(decode(wide, 2, &d, ea), 0xFFFF);
}

const EAPAT_KX* find(const char* name, uint8_t type0, uint8_t type1 = 0) {
    for (size_t c = 1; c < oc_kx16cnt; ++c)
        if (!std::strcmp(oc_kx16tbl[c].kx_name, name) && oc_kx16tbl[c].kx_type[0] == type0 &&
            oc_kx16tbl[c].kx_type[1] == type1)
            return &oc_kx16tbl[c];
    for (size_t c = 0; c < oc_kx32cnt; ++c)
        if (!std::strcmp(oc_kx32tbl[c].kx_name, name) && oc_kx32tbl[c].kx_type[0] == type0 &&
            oc_kx32tbl[c].kx_type[1] == type1)
            return &oc_kx32tbl[c];
    return nullptr;
}

// ---- the DSP forms

const char* const kDspNames[] = {"A0", "A1", "M0", "M1", "X0", "X1", "Y0", "Y1", "A0G", "A1G"};

// The register a sample puts in a field of a kind: one that both DSP
// variants of the assembler accept there, and a Du apart from the Dg.
uint8_t dspPick(uint8_t kind) {
    static const uint8_t kValue[15] = {2, 2, 1, 1, 3, 15, 2, 1, 3, 3, 3, 3, 3, 1, 14};
    return oc_dspkindreg_kx(kind, kValue[kind]);
}

struct DspSample {
    std::string text;
    EA_TBL_KX ea[2]{};
    uint8_t regs[6]{};
};

DspSample dspSampleOf(const EAPAT_KX& r, uint16_t code) {
    DspSample s;
    std::string ops[6];
    for (int i = 0; i < r.kx_eacnt; ++i) {
        uint8_t type = i < 2 && r.kx_eacnt <= 2 ? uint8_t(r.kx_type[i]) : uint8_t(KXEA_DSPREG);
        uint8_t kind = oc_dspkind_kx(r.kx_op, i, type, r.kx_eacnt, r.kx_code);
        uint8_t n = kind == 0xFF ? 0 : dspPick(kind);
        std::string rn = "R" + std::to_string(n);
        std::string index = r.kx_op == KXOP_MOVY_W || r.kx_op == KXOP_MOVY_L ? "R9" : "R8";
        EA_TBL_KX ea{};
        ea.ea_type = type;
        switch (type) {
        case KXEA_DSPREG: ops[i] = kDspNames[n]; ea.ea_reg = uint8_t(KXR_DSP + n); break;
        case KXEA_IND: ops[i] = "@" + rn; ea.ea_reg = uint8_t(KXR_RN + n); break;
        case KXEA_PREDEC: ops[i] = "@-" + rn; ea.ea_reg = uint8_t(KXR_RN + n); break;
        case KXEA_POSTINC: ops[i] = "@" + rn + "+"; ea.ea_reg = uint8_t(KXR_RN + n); break;
        case KXEA_DSPIND: ops[i] = "@" + rn + "+" + index; ea.ea_reg = uint8_t(KXR_RN + n); break;
        case KXEA_SYSREG: ops[i] = kSys[r.kx_reg[i]]; ea.ea_reg = uint8_t(KXR_CTL + r.kx_reg[i]); break;
        case KXEA_IMM7: ops[i] = "#5"; ea.ea_const = 5; break;
        default: ADD_FAILURE() << r.kx_name << ": no DSP sample for operand type " << int(type);
        }
        if (r.kx_eacnt > 2) s.regs[i] = ea.ea_reg;
        else s.ea[i] = ea;
    }
    uint8_t dc = oc_dcmode_kx(code);
    s.text = dc == 1 ? "DCT " : dc == 2 ? "DCF " : "";
    s.text += r.kx_name;
    // with the multiplication, the first three operands are the addition's
    int first = r.kx_eacnt == 6 ? 3 : r.kx_eacnt == 4 ? 1 : r.kx_eacnt;
    for (int i = 0; i < first; ++i) s.text += (i ? "," : " ") + ops[i];
    if (r.kx_eacnt == 6 || r.kx_eacnt == 4) s.text += " PMULS " + ops[first] + "," + ops[first + 1] + "," + ops[first + 2];
    return s;
}

TEST_F(OTCodecTest, EveryDspRecordRoundTripsThroughTheAssembler) {
    ot_testGlobals().m_elfFlags = 2;  // the DSP models
    int checked = 0;
    for (int wide = 0; wide < 2; ++wide) {
        size_t count = wide ? oc_kx32cnt : oc_kx16cnt;
        for (size_t k = wide ? 0 : 1; k < count; ++k) {
            const EAPAT_KX& r = wide ? oc_kx32tbl[k] : oc_kx16tbl[k];
            if (!oc_kxIsDsp(r.kx_op)) continue;
            uint16_t code = uint16_t(wide ? 4000 + k : k);
            DspSample s = dspSampleOf(r, code);
            uint32_t length = wide ? 4 : 2;
            for (int little = 0; little < 2; ++little) {
                SCOPED_TRACE(s.text + (little ? " (little-endian)" : " (big-endian)"));
                asmkx::BufferResult asmResult;
                bool assembled = false;
                for (const char* model : {"kxgldsp", "kxdsp"}) {
                    asmResult = asmkx::As_runBuffer(sourceFor(s.text), {std::string("-cpu=") + model,
                                                                         little ? "-endian=little" : "-endian=big"});
                    if (asmResult.status == 0 && asmResult.errors == 0 && asmResult.code.size() >= length) {
                        assembled = true;
                        break;
                    }
                }
                ASSERT_TRUE(assembled) << "no DSP model assembles it: " << asmResult.output;
                const uint8_t* bytes = asmResult.code.data();
                ot_testTables().m_cpulittle = uint32_t(little);

                // A table a pass builds (no A field, no field kinds) encodes
                // to the assembler's bytes.
                EA_TBL_KX ea[2] = {s.ea[0], s.ea[1]};
                PSDTBL t = tableOf(r, ea);
                std::memcpy(t.psd_dspreg, s.regs, sizeof s.regs);
                t.psd_dcmode = oc_dcmode_kx(code);
                OBJCODE out{};
                ASSERT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0);
                EXPECT_EQ(uint32_t(out.objlen), length);
                EXPECT_EQ(hex(out.objdata, length), hex(bytes, length));

                PSDTBL d;
                EA_TBL_KX dea[2];
                ASSERT_EQ(decode(bytes, 4, &d, dea), length);
                EXPECT_EQ(d.psd_op, r.kx_op == KXOP_NOPY ? uint16_t(KXOP_NOPX) : r.kx_op);
                uint16_t found = 0;
                uint8_t word[4] = {bytes[little], bytes[1 - little], bytes[2 + little], bytes[3 - little]};
                oc_searchmap_kx(ot_testPassContext(), &found, word, nullptr);
                if (r.kx_op != KXOP_NOPY) {  // NOPY alone is the word of NOPX
                    EXPECT_EQ(found, code);
                    EXPECT_EQ(d.psd_eacnt, r.kx_eacnt);
                    EXPECT_EQ(d.psd_size, int8_t(r.kx_size));
                    EXPECT_EQ(d.psd_dcmode, oc_dcmode_kx(code));
                    for (int i = 0; i < r.kx_eacnt && r.kx_eacnt <= 2; ++i) {
                        EXPECT_EQ(dea[i].ea_type, s.ea[i].ea_type) << "operand " << i;
                        EXPECT_EQ(dea[i].ea_reg, s.ea[i].ea_reg) << "operand " << i;
                        EXPECT_EQ(dea[i].ea_const, s.ea[i].ea_const) << "operand " << i;
                    }
                    for (int i = 0; i < r.kx_eacnt && r.kx_eacnt > 2; ++i)
                        EXPECT_EQ(d.psd_dspreg[i], s.regs[i]) << "operand " << i;
                }
                OBJCODE again{};
                ASSERT_EQ(oc_psetoob(ot_testTables(), &d, &again), 0);
                EXPECT_EQ(hex(again.objdata, length), hex(bytes, length));
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    ot_testTables().m_cpulittle = 0;
}

TEST_F(OTCodecTest, DspOperationsKeepTheirParallelTransfers) {
    ot_testGlobals().m_elfFlags = 2;
    struct Case {
        const char* model;
        const char* text;
        uint16_t op;
        uint16_t afregs;  // the general registers the transfers use
    };
    const Case cases[] = {
        {"kxdsp", "PADD X0,Y0,A0 MOVX.W @R4+,X1 MOVY.W @R6+,Y1", KXOP_PADD, 0x0050},
        {"kxdsp", "PSUB A1,M1,M1 MOVX.W @R5+R8,X0", KXOP_PSUB, 0x0120},
        {"kxdsp", "PMULS X1,Y1,A1 MOVY.W A0,@R7+R9", KXOP_PMULS, 0x0280},
        {"kxgldsp", "DCT PCOPY X0,A1 MOVX.L @R0,X0", KXOP_PCOPY, 0x0001},
        {"kxgldsp", "PSHA #-3,A0 MOVY.W @R3,Y0", KXOP_PSHA, 0x0008},
    };
    for (const Case& c : cases) {
        for (int little = 0; little < 2; ++little) {
            SCOPED_TRACE(std::string(c.text) + (little ? " (little-endian)" : " (big-endian)"));
            auto res = asmkx::As_runBuffer(sourceFor(c.text), {std::string("-cpu=") + c.model,
                                                               little ? "-endian=little" : "-endian=big"});
            ASSERT_EQ(res.errors, 0) << res.output;
            ASSERT_GE(res.code.size(), 4u);
            ot_testTables().m_cpulittle = uint32_t(little);
            PSDTBL d;
            EA_TBL_KX ea[2];
            ASSERT_EQ(decode(res.code.data(), 4, &d, ea), 4);
            EXPECT_EQ(d.psd_op, c.op);
            EXPECT_EQ(d.psd_afregs, c.afregs);
            OBJCODE out{};
            ASSERT_EQ(oc_psetoob(ot_testTables(), &d, &out), 0);
            EXPECT_EQ(hex(out.objdata, 4), hex(res.code.data(), 4));
        }
    }
    ot_testTables().m_cpulittle = 0;
}

TEST_F(OTCodecTest, DspRegistersTheirFieldCannotNameAreDeclined) {
    ot_testGlobals().m_elfFlags = 2;
    const EAPAT_KX* padd = nullptr;
    const EAPAT_KX* pabs = nullptr;
    for (size_t k = 0; k < oc_kx32cnt; ++k) {
        if (oc_kx32tbl[k].kx_op == KXOP_PADD && !padd) padd = &oc_kx32tbl[k];
        if (oc_kx32tbl[k].kx_op == KXOP_PABS && !pabs) pabs = &oc_kx32tbl[k];
    }
    ASSERT_TRUE(padd && pabs);
    EA_TBL_KX ea[2] = {};
    PSDTBL t = tableOf(*padd, ea);
    // PADD Sx,Sy,Dz: Sx names X0, X1, A0, A1 only.
    const uint8_t good[3] = {KXR_DSP + 4, KXR_DSP + 6, KXR_DSP + 0};
    std::memcpy(t.psd_dspreg, good, 3);
    OBJCODE out{};
    ASSERT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0);
    EXPECT_EQ(hex(out.objdata, 4), "F800B107");  // X0, Y0, A0
    t.psd_dspreg[0] = KXR_DSP + 6;                // Y0 as Sx
    EXPECT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0xFFFF);
    EXPECT_EQ(out.objlen, 0);
    t.psd_dspreg[0] = KXR_DSP + 4;
    t.psd_dspreg[2] = KXR_DSP + 9;  // A1G as Dz
    EXPECT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0xFFFF);
    // PABS takes its source from Sx or Sy: Y1 picks the Sy form, A0G neither.
    EA_TBL_KX two[2] = {{KXEA_DSPREG, KXR_DSP + 7, {}, 0}, {KXEA_DSPREG, KXR_DSP + 1, {}, 0}};
    PSDTBL p = tableOf(*pabs, two);
    ASSERT_EQ(oc_psetoob(ot_testTables(), &p, &out), 0);
    EXPECT_EQ(hex(out.objdata, 4), "F800A815");
    two[0].ea_reg = KXR_DSP + 8;
    EXPECT_EQ(oc_psetoob(ot_testTables(), &p, &out), 0xFFFF);
    // A shift count beyond the 7-bit field.
    const EAPAT_KX* psha = find("PSHA", KXEA_IMM7, KXEA_DSPREG);
    ASSERT_TRUE(psha);
    EA_TBL_KX sh[2] = {{KXEA_IMM7, 0, {}, 127}, {KXEA_DSPREG, KXR_DSP + 0, {}, 0}};
    PSDTBL q = tableOf(*psha, sh);
    EXPECT_EQ(oc_psetoob(ot_testTables(), &q, &out), 0);
    sh[0].ea_const = 128;
    EXPECT_EQ(oc_psetoob(ot_testTables(), &q, &out), 0xFFFF);
}

TEST_F(OTCodecTest, DspWordsAreDspFormsOnlyOnTheDspModels) {
    const uint8_t movx[] = {0xF1, 0x08, 0, 0};  // MOVX.W @R0+,X0 on a DSP model, FMOV.S @R0,FR1 elsewhere
    PSDTBL d;
    EA_TBL_KX ea[2];
    ot_testGlobals().m_elfFlags = 2;
    ASSERT_EQ(decode(movx, 4, &d, ea), 2);
    EXPECT_EQ(d.psd_op, KXOP_MOVX_W);
    for (uint32_t flags : {0u, 4u, 5u}) {
        ot_testGlobals().m_elfFlags = flags;
        ASSERT_EQ(decode(movx, 4, &d, ea), 2) << flags;
        EXPECT_EQ(d.psd_op, 16395) << flags;
    }
    // On a DSP model a word no DSP form describes is unknown, never read as
    // floating point; so is a single word holding both an X and a Y transfer.
    ot_testGlobals().m_elfFlags = 2;
    const uint8_t fadd[] = {0xF1, 0x20, 0, 0}, both[] = {0xF0, 0x05, 0, 0};
    EXPECT_EQ(decode(fadd, 4, &d, ea), 0xFFFF);
    EXPECT_EQ(decode(both, 4, &d, ea), 0xFFFF);
}

TEST_F(OTCodecTest, TheModelIsTheOneOfTheLinkDecoded) {
    // The same word under the optimizer's own link (no DSP model, no 32-bit
    // forms) and under the globals of another link: each decode follows the
    // link it is handed.
    ot_testGlobals().m_elfFlags = 0;
    const uint8_t movx[] = {0xF1, 0x08, 0, 0}, wide[] = {0x30, 0x01, 0x20, 0x10};
    OCLinkTables tables;
    tables.m_cpumod = ot_testTables().m_cpumod;  // a KX link too
    INOptGlobals other = ot_testGlobals();
    const OTPassContext link = ot_testPassContext();
    const OTPassContext cx{tables, other, link.cache, link.registers, link.sameCode, link.sameCodeVN, link.sameCodeWZ, link.branch, link.reader, link.sameCodeKX, link.descriptions, link.varAccess, link.utility};
    const struct {
        const char* name;
        uint32_t flags;
        const uint8_t* word;
        uint16_t length, op, ownLength, ownOp;
    } cases[] = {
        {"DSP transfer on a DSP model", 2, movx, 2, KXOP_MOVX_W, 2, 16395},
        {"32-bit form on a KX-M model", 4, wide, 4, 0, 0xFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        other.m_elfFlags = c.flags;
        PSDTBL d;
        EA_TBL_KX ea[2];
        std::memset(&d, 0, sizeof d);
        std::memset(ea, 0, sizeof ea);
        d.psd_eatbl[0] = &ea[0];
        d.psd_eatbl[1] = &ea[1];
        ASSERT_EQ(oc_obtopse_without_eatbl__noopt(cx, 4, c.word, 0, &d), c.length);
        if (c.op) {
            EXPECT_EQ(d.psd_op, c.op);
        }
        ASSERT_EQ(decode(c.word, 4, &d, ea), c.ownLength);
        if (c.ownOp) {
            EXPECT_EQ(d.psd_op, c.ownOp);
        }
    }
}

TEST_F(OTCodecTest, OtherFamiliesAnswerUnknown) {
    // A KX word is no instruction of the VN family, nor of a VNQ link whose
    // codec object is absent, nor of WZ, whose codec is not here: nothing is
    // decoded as KX.  The tables of the families without a codec object are
    // declined: nothing is written (the VN family's own tables are its
    // changers' business, checked beside them).
    const uint8_t add[] = {0x32, 0x1C, 0, 0};
    for (uint32_t mode : {0x02u, 0x104u, 0x910u, 0x8000u}) {
        ot_testTables().m_cpumod = mode;
        PSDTBL d;
        EA_TBL_KX ea[2];
        EXPECT_EQ(decode(add, 4, &d, ea), 0xFFFF) << std::hex << mode;
        if (!(mode & 0x800) && !(mode & 0x8000)) continue;
        EA_TBL_KX operands[2] = {{KXEA_REG, KXR_RN + 1, {}, 0}, {KXEA_REG, KXR_RN + 2, {}, 0}};
        PSDTBL t = tableOf(*find("ADD", KXEA_REG, KXEA_REG), operands);
        OBJCODE out{};
        out.objlen = 7;
        EXPECT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0xFFFF) << std::hex << mode;
        EXPECT_EQ(out.objlen, 0) << std::hex << mode;
    }
    ot_testTables().m_cpumod = 0x120;
}

TEST_F(OTCodecTest, ValuesOnePastTheirFieldAreDeclined) {
    struct Case {
        const char* name;
        uint8_t type0, type1;
        int operand;
        uint8_t reg;  // the operand's register byte (0: the record's own class with number 1)
        int32_t last, past;
    };
    const Case cases[] = {
        {"BRA", KXEA_PCREL12, 0, 0, 0, 2047, 2048},
        {"BRA", KXEA_PCREL12, 0, 0, 0, -2048, -2049},
        {"BSR", KXEA_PCREL12, 0, 0, 0, 2047, 2048},
        {"BSR", KXEA_PCREL12, 0, 0, 0, -2048, -2049},
        {"BT", KXEA_PCREL8, 0, 0, 0, 127, 128},
        {"BF/S", KXEA_PCREL8, 0, 0, 0, -128, -129},
        {"MOV", KXEA_IMM, KXEA_REG, 0, 0, 127, 128},
        {"MOV", KXEA_IMM, KXEA_REG, 0, 0, -128, -129},
        {"MOV.L", KXEA_DISP4, KXEA_REG, 0, 0, 15, 16},
        {"MOV.L", KXEA_DISP4, KXEA_REG, 0, 0, 0, -1},
        {"MOV.L", KXEA_DISPPC, KXEA_REG, 0, 0, 255, 256},
        {"MOV.W", KXEA_DISPGBR, KXEA_REG, 0, 0, -128, -129},
        {"MOVI20", KXEA_IMM20, KXEA_REG, 0, 0, 0xFFFFF, 0x100000},
        {"MOVI20", KXEA_IMM20, KXEA_REG, 0, 0, 0, -1},
        {"BCLR", KXEA_IMM3, KXEA_REG, 0, 0, 7, 8},
        {"MOV.L", KXEA_REG, KXEA_DISP12, 1, 0, 4095, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.past));
        const EAPAT_KX* r = find(c.name, c.type0, c.type1);
        ASSERT_TRUE(r);
        EA_TBL_KX ea[2] = {};
        for (int i = 0; i < r->kx_eacnt; ++i) {
            ea[i].ea_type = uint8_t(r->kx_type[i]);
            ea[i].ea_reg = uint8_t(r->kx_cls[i] + (r->kx_fld[i].pos ? 1 : 0));
        }
        ea[c.operand].ea_const = c.last;
        PSDTBL t = tableOf(*r, ea);
        OBJCODE out{};
        EXPECT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0);
        ea[c.operand].ea_const = c.past;
        std::memset(&out, 0xAA, sizeof out);
        EXPECT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0xFFFF);
        EXPECT_EQ(out.objlen, 0);
        EXPECT_EQ(hex(out.objdata, 4), "00000000");
    }
    // A register that its field cannot name: an odd DRn.
    const EAPAT_KX* fadd = nullptr;
    for (size_t c = 1; c < oc_kx16cnt; ++c)
        if (!std::strcmp(oc_kx16tbl[c].kx_name, "FADD") && oc_kx16tbl[c].kx_cls[0] == KXR_DR) fadd = &oc_kx16tbl[c];
    ASSERT_TRUE(fadd);
    EA_TBL_KX ea[2] = {{KXEA_REG, KXR_DR + 3, {}, 0}, {KXEA_REG, KXR_DR + 4, {}, 0}};
    PSDTBL t = tableOf(*fadd, ea);
    OBJCODE out{};
    EXPECT_EQ(oc_psetoob(ot_testTables(), &t, &out), 0xFFFF);
}

TEST_F(OTCodecTest, AShapeNoEncodingHasIsAnInternalError) {
    EA_TBL_KX ea[2] = {{KXEA_PCREL12, 0, {}, 4}, {}};
    PSDTBL t;
    std::memset(&t, 0, sizeof t);
    t.psd_op = 1;  // ADD has no PC-relative form
    t.psd_size = 4;
    t.psd_eacnt = 1;
    t.psd_eatbl[0] = &ea[0];
    t.psd_eatbl[1] = &ea[1];
    OBJCODE out{};
    std::string printed = runEnding([&] { oc_psetoob(ot_testTables(), &t, &out); });
    EXPECT_NE(printed.find("(8962)"), std::string::npos) << printed;
    t.psd_op = 91;  // a code without an encoder
    printed = runEnding([&] { oc_psetoob(ot_testTables(), &t, &out); });
    EXPECT_NE(printed.find("(8961)"), std::string::npos) << printed;
}

TEST_F(OTCodecTest, JumpKindsFollowTheInstructions) {
    EXPECT_EQ(oc_kx_jsrkind(KXOP_RTE), 0x00800u);    // 0x002B
    EXPECT_EQ(oc_kx_jsrkind(KXOP_TRAPA), 0x01000u);  // 0xC3xx
    EXPECT_EQ(oc_kx_jsrkind(KXOP_BRA), 0x00020u);
    EXPECT_EQ(oc_kx_jsrkind(KXOP_NOP), 0x02000u);
    // and the table agrees: the word of RTE decodes to the code of that kind
    const uint8_t rte[] = {0x00, 0x2B}, trapa[] = {0xC3, 0x05};
    PSDTBL d;
    EA_TBL_KX ea[2];
    ASSERT_EQ(decode(rte, 2, &d, ea), 2);
    EXPECT_EQ(d.psd_op, KXOP_RTE);
    ASSERT_EQ(decode(trapa, 2, &d, ea), 2);
    EXPECT_EQ(d.psd_op, KXOP_TRAPA);
}

TEST_F(OTCodecTest, GeneratedNamesHaveAPrefixPerKind) {
    in_resetOptLists(ot_testTables());
    const struct {
        uint8_t kind;
        const char* name;
    } kinds[] = {{0x01, "_str_opt1"},      {0x02, "_com_opt1"},   {0x04, "_$ind_opt1"}, {0x10, "_opt_regsvpat1"},
                 {0x20, "_opt_regldpat1"}, {0x40, "_cache_opt1"}, {0x80, "_sf_opt1"}};
    for (const auto& k : kinds) EXPECT_STREQ(oc_mk_symname(ot_testPassContext(), k.kind), k.name);
    std::string printed = runEnding([] { oc_mk_symname(ot_testPassContext(), 0x08); });
    EXPECT_NE(printed.find("(8899)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("opt_flg is invalid"), std::string::npos) << printed;
}

// A generated name passes over the names taken in the link of the context it
// is handed, whatever link the optimizer's own tables name.
TEST_F(OTCodecTest, GeneratedNamesSkipTheNamesOfTheContextsLink) {
    struct TakenNames : OBLinkModel {
        std::set<std::string> taken;
        bool findSymbol(const char* name) const override { return taken.count(name) != 0; }
    };
    in_resetOptLists(ot_testTables());
    OBLinkModel* const linked = ot_testTables().m_model;
    TakenNames other;
    other.taken = {"_str_opt1", "_str_opt2", "_sf_opt1"};
    OCLinkTables tables;
    tables.m_model = &other;
    const OTPassContext link = ot_testPassContext();
    const OTPassContext cx{tables, link.globals, link.cache, link.registers, link.sameCode, link.sameCodeVN, link.sameCodeWZ, link.branch, link.reader, link.sameCodeKX, link.descriptions, link.varAccess, link.utility};
    const struct {
        uint8_t kind;
        const char* name;
    } cases[] = {{0x01, "_str_opt3"}, {0x80, "_sf_opt2"}, {0x02, "_com_opt1"}};
    for (const auto& c : cases) EXPECT_STREQ(oc_mk_symname(cx, c.kind), c.name) << int(c.kind);
    EXPECT_EQ(ot_testTables().m_model, linked);
    in_resetOptLists(ot_testTables());
}

// What a link's numbering has passed over is that link's own: a second link
// in the process numbers from its own first free name, and a link's list
// reset starts its numbering again.
TEST_F(OTCodecTest, GeneratedNamesAreNumberedByEachLinksOwnTables) {
    struct TakenNames : OBLinkModel {
        std::set<std::string> taken;
        bool findSymbol(const char* name) const override { return taken.count(name) != 0; }
    };
    TakenNames busy, empty;
    busy.taken = {"_str_opt1", "_str_opt2", "_cache_opt1"};
    OCLinkTables first, second;
    first.m_model = &busy;
    second.m_model = &empty;
    const OTPassContext link = ot_testPassContext();
    auto in = [&](OCLinkTables& t) {
        return OTPassContext{t, link.globals, link.cache, link.registers, link.sameCode, link.sameCodeVN, link.sameCodeWZ, link.branch, link.reader, link.sameCodeKX, link.descriptions, link.varAccess, link.utility};
    };
    EXPECT_STREQ(oc_mk_symname(in(first), 0x01), "_str_opt3");
    EXPECT_STREQ(oc_mk_symname(in(first), 0x40), "_cache_opt2");
    EXPECT_STREQ(oc_mk_symname(in(second), 0x01), "_str_opt1");
    EXPECT_STREQ(oc_mk_symname(in(second), 0x40), "_cache_opt1");
    // The first link's model loses its names: its numbering stands where it
    // stood until its lists are reset.
    busy.taken.clear();
    EXPECT_STREQ(oc_mk_symname(in(first), 0x01), "_str_opt3");
    in_resetOptLists(first);
    EXPECT_STREQ(oc_mk_symname(in(first), 0x01), "_str_opt1");
    EXPECT_STREQ(oc_mk_symname(in(first), 0x40), "_cache_opt1");
}

TEST_F(OTCodecTest, DeletedRoutinesAreToldOnce) {
    OBModule module("lib1");
    CMList modules, symbols;
    CMPosition modulePos = modules.addTail(&module);
    OBSymbol routine, kept;
    routine.m_status = 0x08;
    kept.m_status = 0;
    routine.m_module = modulePos;
    kept.m_module = modulePos;
    SYM_OPT record{};
    oc_symOptOf(&routine) = &record;
    CMPosition routinePos = symbols.addTail(&routine);
    CMPosition keptPos = symbols.addTail(&kept);
    DELSYM* head = nullptr;
    oc_MakeDelSym(head, routinePos);
    oc_MakeDelSym(head, routinePos);
    oc_MakeDelSym(head, keptPos);
    int nodes = 0;
    for (DELSYM* n = head; n; n = n->delsym_nextp) ++nodes;
    EXPECT_EQ(nodes, 2);
    oc_delmsg(head);
    std::string printed = flushed();
    EXPECT_NE(printed.find("\"lib1\"-\"\" deleted by optimization"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("deleted by optimization", printed.find("deleted by optimization") + 1), std::string::npos)
        << printed;
    EXPECT_EQ(record.sym_opt_showinf & SHOWINF_DEL_SYM, SHOWINF_DEL_SYM);
    oc_FreeDelSym(head);
    oc_FreeDelSym(nullptr);
    oc_symOptOf(&routine) = nullptr;
}

// The walk over a piece asks only an instruction's length, operation and
// first operand's type, and the map keeps the narrow words' answers once
// found: for every 16-bit word and a spread of 32-bit ones, on the plain, the
// DSP and a 32-bit model in both byte orders, both must answer as the whole
// decode and the walk of the map's records do, asked once and again.
TEST_F(OTCodecTest, TheShapeAndTheKeptAnswersAreTheWholeDecodes) {
    struct Model {
        uint32_t flags;
        bool dsp, wide;
    } models[] = {{0, false, false}, {2, true, true}, {4, false, true}};
    CMListNode unit{}, piece{};
    for (const Model& m : models) {
        ot_testGlobals().m_elfFlags = m.flags;
        for (uint32_t little = 0; little < 2; ++little) {
            ot_testTables().m_cpulittle = little;
            uint32_t differ = 0, known = 0;
            for (int pass = 0; pass < 2; ++pass) {
                for (uint32_t n = 0; n < 0x10000 + 0x4000; ++n) {
                    // the 16-bit words, then 32-bit ones with every first half
                    // and a changing second half
                    uint32_t word = n < 0x10000 ? n : (n - 0x10000) << 18 | ((n * 40503u) & 0x3FFFF);
                    uint32_t size = n < 0x10000 ? 2 : 4;
                    uint32_t top = size == 2 ? word << 16 : word;  // instruction order, first half first
                    uint8_t ordered[4] = {uint8_t(top >> 24), uint8_t(top >> 16), uint8_t(top >> 8), uint8_t(top)};
                    uint8_t bytes[4] = {ordered[little], ordered[1 - little], ordered[2 + little], ordered[3 - little]};
                    PSDTBL whole;
                    EA_TBL_KX ea[2];
                    uint16_t length = decode(bytes, size, &whole, ea);
                    uint16_t op = 0xEEEE;
                    uint8_t type = 0xEE;
                    uint16_t shape = oc_obtoshape(ot_testPassContext(), size, bytes, &unit, &piece, 0, &op, &type);
                    SCOPED_TRACE(testing::Message() << "model flags " << m.flags << ", little " << little << ", word "
                                                    << std::hex << word << ", pass " << pass);
                    ASSERT_EQ(shape, length);
                    if (length != 0xFFFF) {
                        ASSERT_EQ(op, whole.psd_op);
                        ASSERT_EQ(type, ea[0].ea_type);
                        ++known;
                    }
                    // The branch kind and displacement field from the shape.
                    uint32_t field = 0;
                    uint32_t kind = oc_branchKindOfWord(ot_testPassContext(), bytes, size, &unit, &piece, 0, field);
                    uint32_t wholeKind = length == 0xFFFF ? JSR_LABEL : oc_kx_jsrkind(whole.psd_op);
                    ASSERT_EQ(kind, wholeKind);
                    if (kind & (JSR_BT | JSR_BF | JSR_BTS | JSR_BFS)) {
                        ASSERT_EQ(field & 0xFF, uint32_t(ea[0].ea_const) & 0xFF);
                    }
                    if (kind & (JSR_BSR | JSR_BRA)) {
                        ASSERT_EQ(field & 0xFFF, uint32_t(ea[0].ea_const) & 0xFFF);
                    }
                    // A walk that asked for the trace takes the whole decode.
                    uint16_t tracedOp = 0xEEEE;
                    uint8_t tracedType = 0xEE;
                    ASSERT_EQ(
                        oc_obtoshape(ot_testPassContext(), size, bytes, &unit, &piece, 0, &tracedOp, &tracedType, true),
                        length);
                    if (length != 0xFFFF) {
                        ASSERT_EQ(tracedOp, op);
                        ASSERT_EQ(tracedType, type);
                    }
                    // The narrow map's kept answer is its walk's (the DSP
                    // check may then find the word no instruction).
                    if (size == 2) {
                        uint16_t code = 0xEEEE;
                        oc_searchmap_kx(ot_testPassContext(), &code, ordered, nullptr);
                        uint16_t walked = 0;
                        if (m.wide) walked = oc_searchmap_kx_walk(word << 16, m.dsp, true);
                        if (!walked) walked = oc_searchmap_kx_walk(word, m.dsp, false);
                        const EAPAT_KX* r = oc_kxrecord(walked);
                        if (r && oc_kxIsDsp(r->kx_op)) ASSERT_TRUE(code == walked || code == 0);
                        else ASSERT_EQ(code, walked);
                        differ += code != walked ? 1 : 0;
                        // The plain model's record of a half-word, kept.
                        if (!m.dsp && !m.wide) {
                            ASSERT_EQ(oc_narrowRecord_kx(word), oc_kxrecord(code));
                            // and its kept shape, the decode's answer
                            const OCNarrowShape& s = oc_narrowShape_kx(word);
                            ASSERT_EQ(s.record, oc_kxrecord(code));
                            // read in place by a walk, once asked
                            const OCNarrowSlot& slot = oc_narrowShapes_kx()[word];
                            ASSERT_TRUE(slot.known);
                            ASSERT_EQ(&slot.shape, &s);
                            if (!s.record) {
                                ASSERT_EQ(length, 0xFFFF);
                            }
                            if (s.record && !s.whole) {
                                ASSERT_EQ(length, 2);
                                ASSERT_EQ(s.op, op);
                                ASSERT_EQ(s.firstType, type);
                                ASSERT_EQ(s.jumpKind, oc_kx_jsrkind(op));
                                oc_obtoshape(ot_testPassContext(), size, bytes, &unit, &piece, 0, &op, &type);
                                ASSERT_EQ(oc_lastKxRecord(ot_testTables()).kx_op, s.record->kx_op);
                            }
                            // one byte short of the word
                            PSDTBL cut;
                            EA_TBL_KX cutEa[2];
                            ASSERT_EQ(oc_obtoshape(ot_testPassContext(), 1, bytes, &unit, &piece, 0, &op, &type),
                                      decode(bytes, 1, &cut, cutEa));
                        }
                    }
                }
            }
            EXPECT_GT(known, 40000u) << "model flags " << m.flags;
            if (!m.dsp) {
                EXPECT_EQ(differ, 0u);
            }
        }
    }
}

// The update writes a load's or branch's new displacement into the word it
// finds and leaves the rest of the word: a load's byte in place, a branch's
// field through the decode and the encoding.  A walk of the code before and
// after may take such a word as the same instruction only if no value of the
// field changes what the walk asks of it.  For every 16-bit load, address
// load (the repeat's start and end among them) and displacement branch, on
// the plain, the DSP and a 32-bit model in both byte orders, at each end of
// the field's range and next to it: the rewritten word has the walk's answers
// and the narrow shape of the word it was, and the update's way of writing it
// gives that word, two bytes long.
TEST_F(OTCodecTest, ARewrittenDisplacementKeepsTheWordsShape) {
    struct Model {
        uint32_t flags;
        bool dsp, wide;
    } models[] = {{0, false, false}, {2, true, true}, {4, false, true}};
    constexpr uint32_t kBranches = JSR_BT | JSR_BF | JSR_BTS | JSR_BFS | JSR_BSR | JSR_BRA;
    const uint32_t narrowEnds[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    const uint32_t wideEnds[] = {0x000, 0x001, 0x7FF, 0x800, 0xFFE, 0xFFF};
    CMListNode unit{}, piece{};
    for (const Model& m : models) {
        ot_testGlobals().m_elfFlags = m.flags;
        for (uint32_t little = 0; little < 2; ++little) {
            ot_testTables().m_cpulittle = little;
            auto place = [&](uint32_t word, uint8_t* bytes) {
                bytes[little] = uint8_t(word >> 8);
                bytes[1 - little] = uint8_t(word);
            };
            uint32_t loads = 0, addresses = 0, narrowBranches = 0, wideBranches = 0;
            for (uint32_t word = 0; word < 0x10000; ++word) {
                uint8_t bytes[2];
                place(word, bytes);
                uint16_t op = 0;
                uint8_t type = 0;
                if (oc_obtoshape(ot_testPassContext(), 2, bytes, &unit, &piece, 0, &op, &type) != 2) continue;
                const uint32_t kind = oc_kx_jsrkind(op);
                const bool load = type == KXEA_DISPPC && (word & 0xB000) == 0x9000;
                const bool address = type == KXEA_DISPPC && !load;
                const bool branch = (kind & kBranches) != 0;
                if (!load && !address && !branch) continue;
                const bool wideField = (kind & (JSR_BSR | JSR_BRA)) != 0;
                (load ? loads : address ? addresses : wideField ? wideBranches : narrowBranches) += 1;
                const uint32_t mask = wideField ? 0xFFF : 0xFF;
                const OCNarrowShape* before = !m.dsp && !m.wide ? &oc_narrowShape_kx(word) : nullptr;
                for (uint32_t end : wideField ? wideEnds : narrowEnds) {
                    const uint32_t rewritten = (word & ~mask) | end;
                    SCOPED_TRACE(testing::Message() << "model flags " << m.flags << ", little " << little << ", word "
                                                    << std::hex << word << ", field " << end);
                    uint8_t expected[2];
                    place(rewritten, expected);
                    uint16_t newOp = 0;
                    uint8_t newType = 0;
                    ASSERT_EQ(oc_obtoshape(ot_testPassContext(), 2, expected, &unit, &piece, 0, &newOp, &newType), 2);
                    ASSERT_EQ(newOp, op);
                    ASSERT_EQ(newType, type);
                    ASSERT_EQ(oc_kx_jsrkind(newOp), kind);
                    if (before) {
                        const OCNarrowShape& after = oc_narrowShape_kx(rewritten);
                        ASSERT_EQ(after.record, before->record);
                        ASSERT_EQ(after.whole, before->whole);
                        ASSERT_EQ(after.op, before->op);
                        ASSERT_EQ(after.firstType, before->firstType);
                        ASSERT_EQ(after.jumpKind, before->jumpKind);
                    }
                    uint8_t written[2] = {bytes[0], bytes[1]};
                    if (load || address) {
                        // the byte of the displacement, as the merges and the update write it
                        written[little ? 0 : 1] = uint8_t(end);
                    } else {
                        PSDTBL table;
                        EA_TBL_KX ea[2];
                        ASSERT_EQ(decode(bytes, 2, &table, ea), 2);
                        ASSERT_TRUE(ea[0].ea_type == KXEA_PCREL8 || ea[0].ea_type == KXEA_PCREL12);
                        // the field as a signed count of half-words
                        ea[0].ea_const = int32_t(end << (wideField ? 20 : 24)) >> (wideField ? 20 : 24);
                        OBJCODE out{};
                        ASSERT_EQ(oc_psetoob(ot_testTables(), &table, &out), 0);
                        ASSERT_EQ(out.objlen, 2);
                        std::memcpy(written, out.objdata, 2);
                    }
                    ASSERT_EQ(written[0], expected[0]);
                    ASSERT_EQ(written[1], expected[1]);
                }
            }
            // the word and the long load into each of 16 registers; the address
            // load and the repeat's start and end; the four short and two long
            // branches
            EXPECT_EQ(loads, 2u * 16 * 256) << "model flags " << m.flags;
            EXPECT_EQ(addresses, 3u * 256) << "model flags " << m.flags;
            EXPECT_EQ(narrowBranches, 4u * 256) << "model flags " << m.flags;
            EXPECT_EQ(wideBranches, 2u * 4096) << "model flags " << m.flags;
        }
    }
}

}  // namespace
