// The access rewriting of the variable-access pass: the relocation types by
// machine and space, the form each VN and VNQ instruction may take and where
// its address field then lies, the SBR expression, the bit-branch length, and
// the rewriting of a unit's accesses with the relocations and code behind
// them following.
#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/codec/oc_chgob_nq.h"
#include "OT/codec/oc_chgob_vn.h"
#include "OT/codec/oc_psdtbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_vn.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/varaccess/va_acopt.h"
#include "OT/varaccess/va_rewrite.h"

namespace {

// Builds one VN operand. The aggregate starts zeroed, so fields not passed here stay 0 and a row
// needs to name only what differs, as in op(REG) for a plain register.
EA_TBL_VN op(uint16_t type, uint8_t width = 0, int32_t value = 0, uint8_t reg = 0) {
    EA_TBL_VN e{};
    e.ea_type = type;
    e.ea_width = width;
    e.ea_value = value;
    e.ea_reg = reg;
    return e;
}
// The VNQ counterpart of op(): the field size goes into ea_cdisp and ea_width stays 0, so operands
// made by one helper do not suit checks meant for the other.
EA_TBL_VN nq(uint16_t type, uint8_t cdisp, int32_t value = 0, uint8_t reg = 0) {
    EA_TBL_VN e{};
    e.ea_type = type;
    e.ea_cdisp = cdisp;
    e.ea_value = value;
    e.ea_reg = reg;
    return e;
}

// An instruction record that owns its two operands. psd_eatbl holds pointers into the object's own
// ea array, so an Entry must never be copied member by member: the copy's table would point at the
// source's operands.
struct Entry {
    PSDTBL t{};
    EA_TBL_VN ea[2]{};
    Entry(uint16_t code, int8_t size, EA_TBL_VN a, EA_TBL_VN b) {
        t.psd_op = code;
        t.psd_size = size;
        // The count is 2 even for one-operand instructions; those rows pass an operand of type 0
        // for the unused place.
        t.psd_eacnt = 2;
        ea[0] = a;
        ea[1] = b;
        t.psd_eatbl[0] = &ea[0];
        t.psd_eatbl[1] = &ea[1];
    }
    // Runs the main constructor again so that the new object's pointers refer to its own operands.
    // Only the code, the size and the operands are carried over; any other PSDTBL field set after
    // construction would be lost.
    Entry(const Entry& o) : Entry(o.t.psd_op, o.t.psd_size, o.ea[0], o.ea[1]) {}
    // The implicit assignment would copy the pointers as they are, so it is ruled out.
    Entry& operator=(const Entry&) = delete;
};

// Restores the shared globals and the CPU mode of the tables after each test. Other table members
// are not covered: a test that points the tables at its own model has to put them back itself.
class VARewriteTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        savedGlobals = ot_testGlobals();
        savedCpu = ot_testTables().m_cpumod;
    }
    void TearDown() override {
        ot_testGlobals() = savedGlobals;
        ot_testTables().m_cpumod = savedCpu;
        RBTest::TearDown();
    }
    // Writes the mode to both the globals and the tables, so that code reading either one sees the
    // same CPU. The last argument is the highest address of the space, for instance 0xFFFFFF for
    // 16 MB.
    void cpu(uint32_t mode, uint16_t machine, uint32_t top) {
        ot_testGlobals().m_cpuMode = mode;
        ot_testGlobals().m_machine = machine;
        ot_testGlobals().m_spaceLimit = top;
        ot_testTables().m_cpumod = mode;
    }
    // Runs f and expects it to end the link with an internal error.
    void expectFault(const char* code, const char* reason, const std::function<void()>& f) {
        // Both the ending and the text are checked: a message alone would not show that the link
        // stopped, and an ending alone would not show which fault was met.
        auto [printed, ended] = runCaptured(f);
        EXPECT_TRUE(ended) << printed;
        EXPECT_NE(printed.find(code), std::string::npos) << printed;
        EXPECT_NE(printed.find(reason), std::string::npos) << printed;
        // The message object is a single shared instance, so it is reset here; otherwise the state
        // left by this expected error would reach the next check.
        CMMessage::instance().reset();
    }
    INOptGlobals savedGlobals;
    uint32_t savedCpu = 0;
};

// Instruction codes as stored in psd_op. The VN and VNQ tables share these values; instructions
// without a constant here appear in the VNQ rows as bare numbers.
constexpr uint16_t MOV = 53, LDC = 49, STC = 76, BSET = 31, JMP = 47;
constexpr uint16_t REG = VNEA_REG, ABS = VNEA_ABS, DISP = VNEA_DISP;

}  // namespace

// Pins the relocation type chosen from machine, space limit, field size and displacement flag. For
// machines 47 and 48 each larger space lowers the type by one: the 8-bit type goes from 0x1E at
// 0xFFFF to 0x1C at 0xFFFFFF, and the 16-bit type from 0x17 to 0x15. Machine 46 gives the same
// types for both of its spaces.
TEST_F(VARewriteTest, RelocationTypeByMachineAndSpace) {
    struct Case {
        uint16_t machine;
        uint32_t top;
        uint8_t b8, b16, disp;
    } cases[] = {
        {46, 0xFFFF, 0x1E, 0x12, 0x11},     {46, 0xFFFFFF, 0x1E, 0x12, 0x11},   {47, 0xFFFF, 0x1E, 0x17, 0x17},
        {47, 0xFFFFF, 0x1D, 0x16, 0x16},    {47, 0xFFFFFF, 0x1C, 0x15, 0x15},   {48, 0xFFFF, 0x1E, 0x17, 0x17},
        {48, 0xFFFFF, 0x1D, 0x16, 0x16},    {48, 0xFFFFFF, 0x1C, 0x15, 0x15},   {48, 0xFFFFFFF, 0x1B, 0x14, 0x14},
        {48, 0xFFFFFFFF, 0x1A, 0x13, 0x13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << " " << std::hex << c.top);
        cpu(0x4, c.machine, c.top);
        EXPECT_EQ(va_rel_type_chg(ot_testPassContext(), 1, 0), c.b8);
        EXPECT_EQ(va_rel_type_chg(ot_testPassContext(), 2, 0), c.b16);
        EXPECT_EQ(va_rel_type_chg(ot_testPassContext(), 2, 1), c.disp);
        // With the displacement flag set the size no longer matters: size 1 must give the same
        // type as size 2. Only on machine 46 does this type differ from the plain 16-bit one, 0x11
        // against 0x12.
        EXPECT_EQ(va_rel_type_chg(ot_testPassContext(), 1, 1), c.disp);
    }
    cpu(0x4, 42, 0xFFFFFF);
    expectFault("8319", "CPU Kind/Mode, Displacement, Reg Type is not Correct",
                [] { va_rel_type_chg(ot_testPassContext(), 1, 0); });
    // Machine and space are valid again here, so the size of 3 is the only thing left that can
    // cause the fault.
    cpu(0x4, 47, 0xFFFFFF);
    expectFault("8319", "CPU Kind/Mode, Displacement, Reg Type is not Correct",
                [] { va_rel_type_chg(ot_testPassContext(), 3, 0); });
}

// Checks two steps that depend on each other: which short form an instruction may take, and where
// its address field starts once it has that form.
TEST_F(VARewriteTest, VnFormsAndFieldOffsets) {
    // k is the area asked for, 1 for 8 bits and 2 for 16 bits. form is the answer: 0 leaves the
    // instruction long, 1 means an 8-bit field, 2 a 16-bit field. The answer can be wider than the
    // request: a word MOV asked for 1 gets 2.
    struct Case {
        const char* name;
        uint32_t cpu;
        Entry entry;
        uint16_t k;
        uint16_t form;
        uint8_t offset;  // of the field once the operand has the form's width
    } cases[] = {
        {"byte MOV from the 8-bit area", 0x4, {MOV, 1, op(ABS, VNW_24), op(REG)}, 1, 1, 1},
        {"byte MOV to the 8-bit area", 0x4, {MOV, 1, op(REG), op(ABS, VNW_24)}, 1, 1, 1},
        {"byte MOV with a displacement takes 16 bits", 0x4, {MOV, 1, op(DISP, VNW_24), op(REG)}, 1, 2, 0},
        {"word MOV from the 8-bit area takes 16 bits", 0x4, {MOV, 2, op(ABS, VNW_24), op(REG)}, 1, 2, 2},
        {"long MOV from the 8-bit area takes 16 bits", 0x4, {MOV, 4, op(ABS, VNW_24), op(REG)}, 1, 2, 4},
        {"byte MOV from the 16-bit area", 0x4, {MOV, 1, op(ABS, VNW_24), op(REG)}, 2, 2, 2},
        {"a MOV of no size is left", 0x4, {MOV, 0, op(ABS, VNW_24), op(REG)}, 1, 0, 0},
        {"LDC never gets 8 bits", 0x4, {LDC, 2, op(ABS, VNW_24), op(VNEA_CREG)}, 1, 2, 4},
        {"STC from the 16-bit area", 0x4, {STC, 2, op(VNEA_CREG), op(ABS, VNW_24)}, 2, 2, 4},
        {"a bit instruction on VNS/6, 8 bits", 0x8, {BSET, 1, op(VNEA_IMM), op(ABS, VNW_32)}, 1, 1, 1},
        {"a bit instruction on VNS/2, 16 bits", 0x10, {BSET, 1, op(VNEA_IMM), op(ABS, VNW_32)}, 2, 2, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        cpu(c.cpu, 47, 0xFFFFFF);
        EXPECT_EQ(va_chk_operand(ot_testPassContext(), &c.entry.t, c.k), c.form);
        // An offset of 0 in a row means that it is not checked. This covers the MOV left alone and
        // the displacement row, which tests only the form.
        if (c.form == 0 || c.offset == 0) continue;
        // va_codoffset accepts only operands that already have a short width, so the memory
        // operand is narrowed first, as the form demands. The loop needs a reference because
        // psd_eatbl points at these very elements. A byte MOV narrowed to 8 bits then has its
        // field at byte 1, a long MOV narrowed to 16 bits at byte 4.
        for (EA_TBL_VN& e : c.entry.ea)
            if (e.ea_type & (ABS | DISP)) e.ea_width = c.form == 1 ? VNW_8 : VNW_16;
        EXPECT_EQ(va_codoffset(&c.entry.t), c.offset);
    }
    // Rows that must end the link rather than return 0. The difference matters: a MOV of size 0
    // above is quietly left long, while an instruction or operand pair that the check does not
    // know is an internal error.
    struct Fault {
        const char* name;
        uint32_t cpu;
        Entry entry;
        uint16_t k;
        const char* code;
        const char* reason;
    } faults[] = {
        {"a bit instruction on VN/3H", 0x4, {BSET, 1, op(VNEA_IMM), op(ABS, VNW_24)}, 1, "8300",
         "PSDTBL OP Code is not Correct(Not Supported Code)"},
        {"register to register", 0x4, {MOV, 1, op(REG), op(REG)}, 1, "8300", "Not Supported Code"},
        {"a MOV asked for no form", 0x4, {MOV, 2, op(ABS, VNW_24), op(REG)}, 0, "8300", "Not Supported Code"},
        {"LDC from an 8-bit field", 0x4, {LDC, 2, op(ABS, VNW_8), op(VNEA_CREG)}, 2, "8300", "Not Supported Code"},
        {"JMP", 0x4, {JMP, 0, op(ABS, VNW_24), op(0)}, 2, "8300", "Not Supported Code"},
    };
    for (Fault& f : faults) {
        SCOPED_TRACE(f.name);
        cpu(f.cpu, 47, 0xFFFFFF);
        expectFault(f.code, f.reason, [&] { va_chk_operand(ot_testPassContext(), &f.entry.t, f.k); });
    }
    cpu(0x4, 47, 0xFFFFFF);
    expectFault("8301", "PSDTBL TBL PTR is NULL", [] { va_chk_operand(ot_testPassContext(), nullptr, 1); });
    // Both operands are memory here, so no register side exists from which to work out the length
    // of the code before the field.
    Entry memory(MOV, 2, op(ABS, VNW_16), op(ABS, VNW_16));
    expectFault("8325", "EA of MOV is not Register", [&] { va_codoffset(&memory.t); });
    // The width is still 24 bits: asking for the offset before the operand has been narrowed is a
    // fault, not a zero result.
    Entry wide(MOV, 2, op(ABS, VNW_24), op(REG));
    expectFault("8327", "Can not Get Relocation Offset", [&] { va_codoffset(&wide.t); });
    Entry jump(JMP, 0, op(ABS, VNW_16), op(0));
    expectFault("8326", "PSDTBL OP CODE is not Correct", [&] { va_codoffset(&jump.t); });
}

// On VNQ each operand gets its own answer, r1 for the first and r2 for the second, since both may
// be memory. A MOV between two 32-bit addresses in the 16-bit area gives 2 and 2, whereas an
// immediate keeps its width even when it is 32 bits long.
TEST_F(VARewriteTest, VnqFormsPerOperand) {
    const uint16_t R = 1, I = 2, A = 12;
    const uint8_t W8 = 6, W16 = 7, W32 = 9;
    struct Case {
        const char* name;
        Entry entry;
        // 1 asks for the SBR area and 2 for the 16-bit area; the EXTU row shows that 3 also leads
        // to a 16-bit field.
        uint16_t k;
        uint16_t r1, r2;
    } cases[] = {
        {"byte MOV from the SBR area", {MOV, 1, nq(A, W32), nq(R, 0)}, 1, 1, 0},
        {"byte MOV to the SBR area", {MOV, 1, nq(R, 0), nq(A, W32)}, 1, 0, 1},
        {"word MOV of an SBR variable is left", {MOV, 2, nq(A, W32), nq(R, 0)}, 1, 0, 0},
        {"long MOV from the 16-bit area", {MOV, 4, nq(A, W32), nq(R, 0)}, 2, 2, 0},
        {"a 16-bit field is not touched", {MOV, 4, nq(A, W16), nq(R, 0)}, 2, 0, 0},
        {"a 32-bit immediate is never shortened", {MOV, 4, nq(I, W32), nq(A, W16)}, 2, 0, 0},
        {"both memory operands of the 16-bit area", {MOV, 4, nq(A, W32), nq(A, W32)}, 2, 2, 2},
        {"byte ADD of an immediate to memory", {0, 1, nq(I, W8), nq(A, W32)}, 1, 0, 1},
        {"byte MOV of an immediate to memory is left", {MOV, 1, nq(I, W8), nq(A, W32)}, 1, 0, 0},
        {"NEG.B", {58, 1, nq(A, W32), nq(0, 0)}, 1, 1, 0},
        {"NOT.W in the 16-bit area", {60, 2, nq(A, W32), nq(0, 0)}, 2, 2, 0},
        {"SHLL.B", {73, 1, nq(0, 0), nq(A, W32)}, 1, 0, 1},
        {"a bit branch", {87, 1, nq(A, W32), nq(0, 0)}, 1, 1, 0},
        {"BFLD in the 16-bit area", {94, 1, nq(A, W32), nq(R, 0)}, 2, 2, 0},
        {"BSET", {31, 1, nq(I, W8), nq(A, W16)}, 1, 0, 1},
        {"BSET with a 16-bit field in the 16-bit area", {31, 1, nq(I, W8), nq(A, W16)}, 2, 0, 0},
        {"LDC in the 16-bit area", {LDC, 2, nq(A, W32), nq(14, 0)}, 2, 2, 0},
        {"LDC of an SBR variable is left", {LDC, 2, nq(A, W32), nq(14, 0)}, 1, 0, 0},
        {"STC in the 16-bit area", {STC, 2, nq(14, 0), nq(A, W32)}, 2, 0, 2},
        {"EXTU", {45, 2, nq(A, W32), nq(0, 0)}, 3, 2, 0},
        {"MOVA/L", {103, 4, nq(A, W32), nq(A, W32)}, 2, 2, 2},
        {"no long field: nothing to do", {110, 1, nq(A, W8), nq(R, 0)}, 1, 0, 0},
    };
    cpu(CPUMOD_VNQ, 48, 0xFFFFFFFF);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both results start at 0 for every row, so that an answer from the row before cannot pass
        // for this one.
        uint16_t r1 = 0, r2 = 0;
        va_chk_operand_nq(&c.entry.t, c.k, &r1, &r2);
        EXPECT_EQ(r1, c.r1);
        EXPECT_EQ(r2, c.r2);
    }
    // The same code 110 passed in the last row, where its field was already 8 bits wide. With a
    // 32-bit field there is something to shorten, and only then does the unknown code become a
    // fault.
    Entry other(110, 1, nq(A, W32), nq(R, 0));
    uint16_t r1 = 0, r2 = 0;
    expectFault("8300", "PSDTBL OP Code is not Correct(Not Supported Code)",
                [&] { va_chk_operand_nq(&other.t, 1, &r1, &r2); });
    expectFault("8301", "PSDTBL TBL PTR is NULL", [&] { va_chk_operand_nq(nullptr, 1, &r1, &r2); });
}

// After a bit branch changes length, its offset record must carry the new length code in the bits
// from 0x10000 upwards, with the lower bits kept. The code is (length - 4) / 2, so 4, 6, 8 and 10
// bytes give 0, 1, 2 and 3.
TEST_F(VARewriteTest, BitBranchLengthCode) {
    cpu(CPUMOD_VNQ, 48, 0xFFFFFFFF);
    OBLinkModel model;
    OCLinkTables saved = ot_testTables();
    ot_testTables().m_model = &model;
    CMPosition piecePos = model.m_pieces.create(OBSectionInfo());
    auto file = std::make_unique<OBObjectFile>(0);
    // A hand-made list node serves as the file's position, so the records can refer to the object
    // file without an object-file list.
    CMListNode unit{nullptr, nullptr, file.get()};
    // The piece begins at 0x10 in the object's section. The records hold offsets within the piece,
    // but the call takes the offset with this start added: the record at 0x08 is found by asking
    // for 0x18.
    CMPosition objPiece = file->setSectSub(piecePos, 0x10, 0x40);
    SCT_SUB_OPT record{};
    OFFINF_VN r[3]{};
    const uint32_t offsets[3] = {0x00, 0x08, 0x08};  // object-piece offsets: 0x10, 0x18, 0x18
    for (int k = 0; k < 3; ++k) {
        r[k].objfil_posp = &unit;
        r[k].obsecsub_posp = objPiece;
        r[k].secsub_posp = piecePos;
        r[k].secoffset = offsets[k];
        r[k].off_bra_kind = 0x30000 | VNBRA_VNQ_FORM | 0x3;
        // The last record keeps the null link from its initialisation, which ends the chain.
        if (k < 2) r[k].nexttblp = &r[k + 1];
    }
    // The deleted record comes before the live one at the same offset, so a search that stopped at
    // the first match would change the wrong record.
    r[1].off_inf = OFFVN_DEL_ON;
    record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&r[0]);
    struct Case {
        uint32_t length, kind;
    } cases[] = {{4, 0}, {6, 0x10000}, {8, 0x20000}, {10, 0x30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The rows run on the same records without a reset. The first one takes the code from 3
        // down to 0, so the last has to bring it back up to 3.
        va_offinf_size_chg(&record, 0x18, c.length);
        EXPECT_EQ(r[2].off_bra_kind, c.kind | VNBRA_VNQ_FORM | 0x3) << "the live record at the offset";
        EXPECT_EQ(r[1].off_bra_kind, 0x30000u | VNBRA_VNQ_FORM | 0x3) << "a deleted record is passed over";
        EXPECT_EQ(r[0].off_bra_kind, 0x30000u | VNBRA_VNQ_FORM | 0x3);
    }
    // 7 is not a valid length, yet nothing happens, because the length is judged only when a
    // record is found. The next line uses the same length at an offset that has a record, and
    // faults.
    va_offinf_size_chg(&record, 0x1C, 7);  // no record there: nothing
    expectFault("8310", "Instruction size is not correct", [&] { va_offinf_size_chg(&record, 0x18, 7); });
    // The tables still point at the local model, which is destroyed when the test returns, and the
    // fixture restores only the CPU mode.
    ot_testTables() = saved;
}

// Turning a plain relocation into the SBR expression replaces one term by four. The entry must
// stay one relocation at the same index and keep the data attached to it, since other code finds
// it by position.
TEST_F(VARewriteTest, SbrExpressionKeepsThePlace) {
    cpu(CPUMOD_VNQ, 48, 0xFFFFFFFF);
    OBLinkModel model;
    OBRelocationList relocations;
    OCLinkTables saved = ot_testTables();
    ot_testTables().m_model = &model;
    ot_testTables().m_relocations = &relocations;
    CMPosition mp = model.m_modules.add(new OBModule("m"));
    CMPosition none = model.m_symbols.insertBeforeSymbol(nullptr, "", 0, mp, nullptr, false);
    CMPosition v = model.m_symbols.insertBeforeSymbol(nullptr, "v", 0x11, mp, nullptr, true);
    ASSERT_NE(v, nullptr);
    CMPosition piecePos = model.m_pieces.create(OBSectionInfo());
    OBRelocationTerm a;
    a.m_type = 0x0A;
    a.m_offset = 0x04;
    // Starts as a copy of a, so the middle relocation has the same type and differs in symbol,
    // addend and offset. The addend of 3 shows whether the variable's displacement survives the
    // rewriting.
    OBRelocationTerm b = a;
    b.m_symbol = v;
    b.m_addend = 3;
    b.m_offset = 0x22;
    ASSERT_EQ(relocations.add(piecePos, &a, 1), 0u);
    ASSERT_EQ(relocations.add(piecePos, &b, 1), 0u);
    ASSERT_EQ(relocations.add(piecePos, &a, 1), 0u);
    auto* opt = oc_make<REL_OPT>();  // the list frees it
    opt->rel_opt_accinf = ABS8_CNT;
    relocations.setOptimizeInfo(1, opt);
    relocations.setInstructionTop(1, 0x20);
    // The place is taken before the rewriting and looked up again afterwards; it must still lead
    // to index 1.
    const OCRelPos place = oc_relPosAt(ot_testPassContext(), 1);
    // The terms that do not name the variable use the first symbol of the list. Either of the two
    // symbols may be first, so the expected value is read from the list instead of being assumed.
    const CMPosition head = model.m_symbols.getList().getHeadPosition();
    ASSERT_TRUE(head == none || head == v);
    va_rel_sbr_chg(ot_testPassContext(), place);  // no sbr option: 0xFFFFFF00
    ASSERT_EQ(relocations.getCount(), 3u);
    EXPECT_EQ(oc_relIndex(ot_testPassContext(), place), 1u);
    EXPECT_EQ(relocations.getOptimizeInfo(1), opt);
    EXPECT_EQ(relocations.getInstructionTop(1), 0x20u);
    const OBRelocation r = relocations.get(1);
    ASSERT_EQ(r.termCount(), 4u);
    // The addend stays with the variable's term and the second term holds the SBR value. more is 1
    // on every term but the last, which is what ties the four together, and all of them keep the
    // field offset 0x22.
    struct Want {
        CMPosition symbol;
        uint8_t type, more;
        int32_t addend;
    } want[4] = {{v, 0x80, 1, 3}, {head, 0x80, 1, int32_t(0xFFFFFF00)}, {head, 0x83, 1, 0}, {head, 0x59, 0, 0}};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const OBRelocationTerm t = r.term(k);
        EXPECT_EQ(t.m_symbol, want[k].symbol);
        EXPECT_EQ(t.m_type, want[k].type);
        EXPECT_EQ(t.m_more, want[k].more);
        EXPECT_EQ(t.m_addend, want[k].addend);
        EXPECT_EQ(t.m_offset, 0x22u);
    }
    EXPECT_EQ(relocations.get(0).termCount(), 1u) << "the neighbours are untouched";
    EXPECT_EQ(relocations.get(2).term(0).m_offset, 0x04u);
    expectFault("8876", "Position is NULL", [] { va_rel_sbr_chg(ot_testPassContext(), OC_NOREL); });
    // Must run before the local model and relocation list go out of scope, because the tables
    // point at both.
    ot_testTables() = saved;
}

namespace {
// A unit of a VN/3H link (16 MB space) whose code piece reads and writes the
// byte variable v at 0xFFFF10 with 24-bit absolute addresses.
class VAUnitTest : public VARewriteTest {
protected:
    void SetUp() override {
        VARewriteTest::SetUp();
        cpu(uint32_t{CPUMOD_VN3H} | CPUMOD_ADV, 47, 0xFFFFFF);
        ot_testTables().m_cpulittle = 0;
        oc_clearLookupCaches(ot_testTables());
        oc_clearRelocationCaches(ot_testTables());
        // The copy is taken before the tables are pointed at the fixture's model and relocations,
        // so that putting it back in TearDown removes those pointers.
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        mp = model.m_modules.add(new OBModule("m"));
        filePos = model.m_objectFiles.add(0);
        OBObjectFile* file = OBObjectFileList::at(filePos);
        file->m_module = mp;
        file->m_optimizeKind = OB_GOPTIMIZE;
        // Both marks are needed for the pass to touch the unit: without MDL_IOPINC, or with
        // MDL_DEL_ON added, the code is left as it is.
        mdl.mdl_inf = OBJ_C | MDL_IOPINC;
        oc_setMdlOpt(file, &mdl);
        OBSectionInfo dataInfo;
        dataInfo.m_size = 2;
        dataPos = model.m_pieces.create(dataInfo);
        model.m_sections.create(dataInfo, OBSectionSubList::at(dataPos));
        // The variable has value 0 in this section, so its address is 0xFFFF10. That lies in the
        // top 256 bytes, where the single byte 0x10 is enough to reach it.
        OBSectionSubList::at(dataPos)->m_owner->m_address = 0xFFFF10;
        OBSectionInfo codeInfo;
        // Seven accesses of 6 bytes and 2 closing bytes make 44.
        codeInfo.m_size = 44;
        codePos = model.m_pieces.create(codeInfo);
        OBSectionSub* piece = OBSectionSubList::at(codePos);
        model.m_sections.create(codeInfo, piece);
        piece->m_module = mp;
        OBSectionSubList::at(dataPos)->m_module = mp;
        record.sub_opt_objfil_posp = filePos;
        record.sub_opt_obobsub_posp = file->setSectSub(codePos, 0, 44);
        record.sub_opt_obsecsub_posp = codePos;
        record.sub_opt_inf = SUBINF_COMPILER;
        record.sub_opt_sctinf = 0x8000;
        oc_setSubOptHead(piece, &record);
        v = symbol("v", &vOpt);
        // Same name, module and address as v but a separate symbol. An access to it must stay long
        // when only v is processed, which shows that accesses are matched by symbol and not by
        // name or address.
        other = symbol("v", &otherOpt);
        vOpt.sym_opt_attr = otherOpt.sym_opt_attr = SYM_VARIABLE;
        vOpt.objfil_posp = otherOpt.objfil_posp = filePos;
        vOpt.persymp = &vVar;
        otherOpt.persymp = &otherVar;
        // Comes last because the relocations need the code piece and both symbols to exist.
        codeAndRelocations();
    }
    // The piece's code and relocations as they are before the pass.
    void codeAndRelocations() {
        OBSectionSub* piece = OBSectionSubList::at(codePos);
        // The function can be called again after a pass has shortened the code: it frees the old
        // object and relocations, and clears the caches that might still refer to them. On the
        // first call there is no object yet, and deleting null does nothing.
        delete piece->m_object;
        relocations.deleteAll();
        oc_clearRelocationCaches(ot_testTables());
        oc_clearLookupCaches(ot_testTables());
        // Each access has a 2-byte opcode and a 4-byte address, which already holds the final
        // value: v - 0x200 is 0xFFFD10 and v - 0x800000 is 0x7FFF10. The order must match the
        // relocation rows below, which are tied to the instructions by index alone.
        const std::vector<uint8_t> code = {
            0x6A, 0x25, 0x00, 0xFF, 0xFF, 0x10,  // MOV.B @v:24,R5L
            0x6B, 0xA1, 0x00, 0xFF, 0xFF, 0x10,  // MOV.W R1,@v:24
            0x6A, 0x25, 0x00, 0xFF, 0xFD, 0x10,  // MOV.B @(v-0x200):24,R5L
            0x6A, 0x25, 0x00, 0x7F, 0xFF, 0x10,  // MOV.B @(v-0x800000):24,R5L
            0x6A, 0x25, 0x00, 0xFF, 0xFF, 0x10,  // not marked by the compiler
            0x6A, 0x25, 0x00, 0xFF, 0xFF, 0x10,  // a bit-position relocation
            0x6A, 0x25, 0x00, 0xFF, 0xFF, 0x10,  // another symbol named v
            0x00, 0x00,
        };
        piece->m_object = new OBObject(code.data(), uint32_t(code.size()));
        piece->m_size = uint32_t(code.size());
        // {symbol, type, addend, REL_OPT marks}
        struct Rel {
            CMPosition symbol;
            uint8_t type;
            int32_t addend;
            uint32_t marks;
        } rels[] = {{v, 0x0C, 0, ABS8_CNT},         {v, 0x0C, 0, SABS_CNT},   {v, 0x0C, -0x200, ABS8_CNT},
                    {v, 0x0C, -0x800000, ABS8_CNT}, {v, 0x0C, 0, 0},          {v, 0x21, 0, ABS8_CNT},
                    {other, 0x0C, 0, ABS8_CNT}};
        int k = 0;
        for (const Rel& r : rels) {
            OBRelocationTerm t;
            t.m_symbol = r.symbol;
            t.m_type = r.type;
            t.m_addend = r.addend;
            // The address field follows the 2 opcode bytes: for k = 3 the instruction starts at 18
            // and its field at 20.
            t.m_offset = uint32_t(6 * k + 2);
            ASSERT_EQ(relocations.add(codePos, &t, 1), 0u);
            const uint32_t i = relocations.getCount() - 1;
            relocations.setInstructionTop(i, uint32_t(6 * k));
            // Without marks no REL_OPT is attached at all, which is how an access the compiler did
            // not mark looks to the pass.
            if (r.marks) {
                auto* opt = oc_make<REL_OPT>();  // the list frees it
                opt->rel_opt_accinf = r.marks;
                relocations.setOptimizeInfo(i, opt);
            }
            ++k;
        }
    }
    // Adds a one-byte symbol at the start of the data piece and hooks the caller's record to it.
    // The record is not owned by the symbol, so TearDown has to unhook it.
    CMPosition symbol(const char* name, SYM_OPT* opt) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, name, 0x11, mp, dataPos, true);
        OBSymbol* s = OBSymbolList::at(p);
        s->m_value = 0;
        s->m_size = 1;
        s->m_sectionIndex = 1;
        oc_symOptOf(s) = opt;
        return p;
    }
    void TearDown() override {
        // The optimisation records are fixture members declared after the model, so they are
        // destroyed before it. Every link from the model to them is cut first.
        oc_symOptOf(OBSymbolList::at(v)) = nullptr;
        oc_symOptOf(OBSymbolList::at(other)) = nullptr;
        OBSectionSub* piece = OBSectionSubList::at(codePos);
        delete piece->m_object;
        piece->m_object = nullptr;
        oc_setSubOptHead(piece, nullptr);
        oc_setMdlOpt(OBObjectFileList::at(filePos), nullptr);
        relocations.deleteAll();
        ot_testTables() = saved;
        oc_clearLookupCaches(ot_testTables());
        oc_clearRelocationCaches(ot_testTables());
        VARewriteTest::TearDown();
    }
    // The length comes from the object itself, so a shortened piece gives a shorter vector and
    // lost bytes show up in the comparison.
    std::vector<uint8_t> code() const {
        const OBObject* o = OBSectionSubList::at(codePos)->m_object;
        std::vector<uint8_t> bytes(o->getSize());
        o->getAt(0, bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
    // Each relocation as {type, field offset, instruction offset}.
    std::vector<std::tuple<int, uint32_t, uint32_t>> relocs() const {
        std::vector<std::tuple<int, uint32_t, uint32_t>> out;
        // Only the first term's type is listed, which is enough here because none of the VN
        // relocations has more than one term.
        for (uint32_t i = 0; i < relocations.getCount(); ++i)
            out.push_back({relocations.get(i).term(0).m_type, relocations.get(i).offset(),
                           relocations.getInstructionTop(i)});
        return out;
    }
    OBLinkModel model;
    OBRelocationList relocations;
    OCLinkTables saved;
    CMPosition mp = nullptr, filePos = nullptr, dataPos = nullptr, codePos = nullptr, v = nullptr, other = nullptr;
    MDL_OPT mdl{};
    SCT_SUB_OPT record{};
    SYM_OPT vOpt{}, otherOpt{};
    PVARI_OPT vVar{}, otherVar{};
};
}  // namespace

// The entry says that v lies in the 8-bit area, but the form is settled for each access by its
// size and by the address it really reaches. The first three accesses shrink by 4, 2 and 2 bytes,
// so 44 becomes 36 and everything behind them moves up by 8.
TEST_F(VAUnitTest, EveryMarkedAccessOfTheVariableGetsTheShortForm) {
    REFCNT entry{};
    entry.ref_symtbl_posp = v;
    entry.ref_sctinf = REF_BSECT | REF_ABS8;
    auto [printed, ended] = runCaptured([&] { va_prg_chg(ot_testPassContext(), &entry); });
    ASSERT_FALSE(ended) << printed;
    const std::vector<uint8_t> want = {
        0x25, 0x10,                          // @aa:8
        0x6B, 0x81, 0xFF, 0x10,              // a word takes @aa:16
        0x6A, 0x05, 0xFD, 0x10,              // the byte reached lies in the 16-bit area only
        0x6A, 0x25, 0x00, 0x7F, 0xFF, 0x10,  // in neither area: left long
        0x6A, 0x25, 0x00, 0xFF, 0xFF, 0x10,  0x6A, 0x25, 0x00, 0xFF, 0xFF, 0x10,
        0x6A, 0x25, 0x00, 0xFF, 0xFF, 0x10,  0x00, 0x00,
    };
    EXPECT_EQ(code(), want);
    // Relocations behind a shortened instruction must follow the code even when their own access
    // stays long: the last one goes from instruction 36 and field 38 to 28 and 30, still with type
    // 0x0C.
    const std::vector<std::tuple<int, uint32_t, uint32_t>> rels = {
        {0x1C, 1, 0}, {0x15, 4, 2}, {0x15, 8, 6}, {0x0C, 12, 10}, {0x0C, 18, 16}, {0x21, 24, 22}, {0x0C, 30, 28},
    };
    EXPECT_EQ(relocs(), rels);
    EXPECT_EQ(OBSectionSubList::at(codePos)->m_size, 36u);
}

// With the 16-bit mark even the byte access that could reach v in 8 bits takes the 16-bit form.
// Three accesses lose 2 bytes each, so the last instruction moves from 36 to 30.
TEST_F(VAUnitTest, AVariableOfTheSixteenBitArea) {
    REFCNT entry{};
    entry.ref_symtbl_posp = v;
    entry.ref_sctinf = REF_BSECT | REF_ABS16;
    auto [printed, ended] = runCaptured([&] { va_prg_chg(ot_testPassContext(), &entry); });
    ASSERT_FALSE(ended) << printed;
    const std::vector<uint8_t> head = {0x6A, 0x05, 0xFF, 0x10, 0x6B, 0x81, 0xFF, 0x10, 0x6A, 0x05, 0xFD, 0x10};
    const std::vector<uint8_t> after = code();
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 12), head);
    const std::vector<std::tuple<int, uint32_t, uint32_t>> rels = {
        {0x15, 2, 0}, {0x15, 6, 4}, {0x15, 10, 8}, {0x0C, 14, 12}, {0x0C, 20, 18}, {0x21, 26, 24}, {0x0C, 32, 30},
    };
    EXPECT_EQ(relocs(), rels);
}

// Each row sets one condition that bars the change. The pass must then return without an error and
// leave every byte as it was.
TEST_F(VAUnitTest, CodeThatMayNotChangeIsLeft) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
    } cases[] = {
        {"the piece is optimize-forbidden", [this] { record.sub_opt_inf |= SUBINF_FORBID; }},
        {"absolute accesses inside the piece", [this] { record.sub_opt_inf |= SUBINF_ABSOLUTE_ACCESS; }},
        {"a data-group piece", [this] { record.sub_opt_sctinf |= 0x0800; }},
        {"the unit's information is not included", [this] { mdl.mdl_inf = OBJ_C; }},
        {"the unit was deleted", [this] { mdl.mdl_inf |= MDL_DEL_ON; }},
    };
    const std::vector<uint8_t> before = code();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows alter the fixture's own records, so both are saved and put back; otherwise a
        // later row could pass because of an earlier row's condition.
        const SCT_SUB_OPT keptRecord = record;
        const MDL_OPT keptMdl = mdl;
        c.setUp();
        REFCNT entry{};
        entry.ref_symtbl_posp = v;
        entry.ref_sctinf = REF_BSECT | REF_ABS8;
        auto [printed, ended] = runCaptured([&] { va_prg_chg(ot_testPassContext(), &entry); });
        EXPECT_FALSE(ended) << printed;
        EXPECT_EQ(code(), before);
        record = keptRecord;
        mdl = keptMdl;
    }
    // Neither REF_ABS8 nor REF_ABS16 is set, so the entry names no area to rewrite for. That is an
    // internal error, unlike the barred cases above.
    REFCNT bad{};
    bad.ref_symtbl_posp = v;
    bad.ref_sctinf = REF_BSECT;
    expectFault("8302", "REFCNT is not Correct", [&] { va_prg_chg(ot_testPassContext(), &bad); });
}

// Runs the whole pass instead of handing it one variable: it has to judge from address, size and
// access counts whether v already lies in a short area. The whole variable must fit: 4 bytes at
// 0x7FFC end at 0x7FFF and qualify, while 4 bytes at 0x7FFE run on to 0x8001 and do not.
TEST_F(VAUnitTest, VariablesAlreadyInAShortAreaAreRewrittenInPlace) {
    struct Case {
        const char* name;
        uint32_t address, size;
        uint16_t abs8, sabs;
        bool deleted;
        int firstType;  // of the first access after the pass; 0x0C: left long
        uint16_t forbid;
        uint8_t keep;
    } cases[] = {
        {"the 8-bit area, counted 8-bit accesses", 0xFFFF40, 1, 3, 1, false, 0x1C, SYM_ACCS_OPT | SYM_LOCAT_ABS8,
         SCTOPT_KEEP_ABS8},
        {"the 8-bit area, 16-bit accesses only", 0xFFFF40, 1, 0, 2, false, 0x15, SYM_ACCS_OPT | SYM_LOCAT_ABS8,
         SCTOPT_KEEP_ABS8},
        {"the upper 16-bit range", 0xFF8000, 1, 1, 1, false, 0x15, SYM_ACCS_OPT, SCTOPT_KEEP_ABS16},
        {"the lower 32 KB, its end included", 0x7FFC, 4, 1, 1, false, 0x15, SYM_ACCS_OPT, SCTOPT_KEEP_ABS16},
        {"crossing the end of the lower 32 KB", 0x7FFE, 4, 1, 1, false, 0x0C, 0, 0},
        {"neither area", 0x123456, 1, 1, 1, false, 0x0C, 0, 0},
        {"its section was emptied by the update", 0xFFFF40, 1, 3, 1, true, 0x0C, 0, ST_DEL_ON},
    };
    OBSectionSub* data = OBSectionSubList::at(dataPos);
    OBObjectFile* file = OBObjectFileList::at(filePos);
    SCT_SUB_OPT dataRecord{};
    dataRecord.sub_opt_objfil_posp = filePos;
    dataRecord.sub_opt_obobsub_posp = file->setSectSub(dataPos, 0, 4);
    dataRecord.sub_opt_obsecsub_posp = dataPos;
    dataRecord.sub_opt_inf = SUBINF_COMPILER;
    dataRecord.sub_opt_sctinf = 0x1000;
    oc_setSubOptHead(data, &dataRecord);
    SCT_OPT sectionRecord{};
    oc_setSctOpt(data->m_owner, &sectionRecord);
    // No variable is passed to va_accs_opt, so the module is given its symbol range: two symbols
    // starting at v.
    OBModuleList::at(mp)->m_firstSymbol = v;
    OBModuleList::at(mp)->m_symbolCount = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have shortened the code, so each row starts from fresh code and
        // relocations, with the forbid and show marks cleared.
        codeAndRelocations();
        vOpt.sym_opt_forbid = 0;
        vOpt.sym_opt_showinf = 0;
        sectionRecord.sct_opt_inf = c.deleted ? ST_DEL_ON : 0;
        data->m_owner->m_address = c.address;
        OBSymbolList::at(v)->m_size = c.size;
        vOpt.sym_opt_sizeinf = SYM_CHAR;
        vVar.abs8_cnt = c.abs8;
        vVar.sabs_cnt = c.sabs;
        auto [printed, ended] = runCaptured([] { va_accs_opt(ot_testPassContext()); });
        ASSERT_FALSE(ended) << printed;
        EXPECT_EQ(relocations.get(0).term(0).m_type, c.firstType);
        EXPECT_EQ(vOpt.sym_opt_forbid, c.forbid);
        // The section record must end with exactly this value: the keep mark for the area in use,
        // nothing when the variable is left long, or just the deletion mark it started with.
        EXPECT_EQ(sectionRecord.sct_opt_inf, c.keep);
        EXPECT_EQ(vOpt.sym_opt_showinf, c.forbid ? ABS8_INF | ABS16_INF : 0);
    }
    // Both records are local to this test, so the piece and its section must let go of them before
    // it returns.
    oc_setSctOpt(data->m_owner, nullptr);
    oc_setSubOptHead(data, nullptr);
}

// The ban belongs to a function, not to the piece, so accesses outside the function's range are
// still shortened. f covers bytes 12 to 17, which is just the third access.
TEST_F(VAUnitTest, AnAccessInsideAVariableAccessForbiddenFunctionIsLeft) {
    CMPosition f = model.m_symbols.insertBeforeSymbol(nullptr, "f", 0x12, mp, codePos, true);
    OBSymbol* fs = OBSymbolList::at(f);
    fs->m_value = 12;  // the third access
    fs->m_size = 6;
    fs->m_sectionIndex = 1;
    SYM_OPT fOpt{};
    PFUNC_OPT fn{};
    fOpt.objfil_posp = filePos;
    fOpt.sym_opt_attr = SYM_FUNCTION;
    fOpt.sym_opt_forbid = SYM_VAR_FORBID;
    fOpt.persymp = &fn;
    oc_symOptOf(fs) = &fOpt;
    OBModuleList::at(mp)->m_firstSymbol = v;
    // The count grows to 3 so that the module's range has room for f beside the two variables.
    OBModuleList::at(mp)->m_symbolCount = 3;
    REFCNT entry{};
    entry.ref_symtbl_posp = v;
    entry.ref_sctinf = REF_BSECT | REF_ABS8;
    auto [printed, ended] = runCaptured([&] { va_prg_chg(ot_testPassContext(), &entry); });
    // Unhooked before the assertion, since a failing ASSERT returns at once and would leave the
    // symbol pointing at a local record.
    oc_symOptOf(fs) = nullptr;
    ASSERT_FALSE(ended) << printed;
    const std::vector<uint8_t> after = code();
    const std::vector<uint8_t> head = {0x25, 0x10, 0x6B, 0x81, 0xFF, 0x10, 0x6A, 0x25, 0x00, 0xFF, 0xFD, 0x10};
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 12), head);
    // The third access keeps its long form and type, yet still moves from 12 to 6, because the two
    // before it lost 4 and 2 bytes; its field is now at 8.
    EXPECT_EQ(relocs()[2], std::make_tuple(0x0C, 8u, 6u));
}
