// The call-frame tables on a hand-made .debug_frame piece: the records and
// instructions as read (offsets as unsigned LEB128, CFA offsets in bytes), the
// piece written again byte for byte, the room after the piece taken by its
// last record, a deleted FDE left out with the relocations following, the
// headers that cannot be read refused; and the interpreter's builders.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DW/tests/dw_piece_test.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_frame.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"

namespace {
// A CIE with its length filled in: version 1, the augmentation, the factors
// as given (already encoded), return address register 64, the instructions.
std::vector<uint8_t> cie(const std::vector<uint8_t>& augmentation, const std::vector<uint8_t>& factors,
                         const std::vector<uint8_t>& instructions) {
    Bytes c;
    c.u32(0).u32(0xFFFFFFFFu).u8(1).add(augmentation).add(factors).u8(64).add(instructions);
    c.b[3] = static_cast<uint8_t>(c.size() - 4);
    return c.b;
}

std::vector<uint8_t> fde(uint32_t location, uint32_t range, const std::vector<uint8_t>& instructions) {
    Bytes f;
    f.u32(0).u32(0).u32(location).u32(range).add(instructions);
    f.b[3] = static_cast<uint8_t>(f.size() - 4);
    return f.b;
}

const std::vector<uint8_t> kNoAugmentation = {0};
const std::vector<uint8_t> kFactors = {0x02, 0x7C};  // code 2, data -4
// def_cfa r15 0, undefined r0, same_value r8, register r64 r65, nop
const std::vector<uint8_t> kInitial = {0x0C, 0x0F, 0x00, 0x07, 0x00, 0x08, 0x08, 0x09, 0x40, 0x41, 0x00};
// advance 2 units, def_cfa_offset 8 bytes, offset r14 at factored 1, advance_loc1 100, nop
const std::vector<uint8_t> kBody = {0x42, 0x0E, 0x08, 0x8E, 0x01, 0x02, 0x64, 0x00};

class DWFrameTest : public DWPieceTest {
protected:
    CMPosition piece(const std::vector<uint8_t>& bytes) { return DWPieceTest::piece(".debug_frame", bytes); }
};

TEST_F(DWFrameTest, PieceReadAndWrittenAgain) {
    std::vector<uint8_t> c = cie(kNoAugmentation, kFactors, kInitial);
    std::vector<uint8_t> f1 = fde(0x1000, 0x40, kBody), f2 = fde(0x1040, 0x20, {});
    std::vector<uint8_t> bytes = Bytes().add(c).add(f1).add(f2).b;
    ASSERT_EQ(bytes.size(), 64u);
    CMPosition p = piece(bytes);
    for (uint32_t at : {24u, 48u}) {
        relocation(p, at + 4, 0);
        relocation(p, at + 8, 0x1000);
    }
    DWMain& dw = dw_main();
    bool ok = false;
    CMPosition first = dw.dwarf_cie.createCie(p, ok);
    ASSERT_TRUE(ok);
    ASSERT_NE(first, nullptr);
    const DWFrameCie* record = DWFrameCieList::at(first);
    EXPECT_EQ(record->HeaderSize, 13u);
    EXPECT_EQ(record->CodeAlign, 2u);
    EXPECT_EQ(record->DataAlign, -4);
    EXPECT_EQ(record->Continue, 0);
    ASSERT_EQ(dw.dwarf_fde.getCount(), 2u);
    DWFrameFde* one = DWFrameFdeList::at(record->firstFde);
    DWFrameFde* two = DWFrameFdeList::at(record->firstFde->m_next);
    EXPECT_EQ(one->count, 5u);
    EXPECT_EQ(two->firstInstruction, nullptr);
    EXPECT_EQ(two->Continue, 0);
    // The instructions of the first FDE: the CFA offset in bytes, the saved
    // register's offset factored and unsigned.
    struct Want {
        uint8_t op;
        uint32_t a;
    } want[] = {{0x42, 0}, {0x0E, 8}, {0x8E, 1}, {0x02, 100}};
    CMPosition q = one->firstInstruction;
    DWFdeInstruction state(one->InitLocation, record->CodeAlign, record->DataAlign, 42);
    for (const Want& w : want) {
        const DWFrameInstr* i = DWFrameInstrList::at(q);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->OpType, w.op);
        EXPECT_EQ(i->Operand1, w.a);
        EXPECT_EQ(state.setInstruction(*i), 1);
        q = q->m_next;
    }
    EXPECT_EQ(state.m_location, 0x1000u + 2 * 2 + 2 * 100);
    EXPECT_EQ(state.m_cfaOffset, 8);
    EXPECT_EQ(state.m_saveOffset, -4);
    EXPECT_EQ(dw.findFde(nullptr), nullptr);
    EXPECT_EQ(dw.dwarf_cie.searchCie(first, two->Relo_pos[1]), record->firstFde->m_next);

    ASSERT_EQ(dw.dwarf_cie.calculateSize(), 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(dw.dwarf_cie.writeFrame(out, first, 0), 1);
    EXPECT_EQ(out, bytes);
    // Four bytes of room after the piece: the last FDE takes them.
    out.clear();
    ASSERT_EQ(dw.dwarf_cie.writeFrame(out, first, 4), 1);
    EXPECT_EQ(out[51], 12 + 4);

    // The first FDE goes: the second moves up, its relocations follow in a
    // relocatable output, and its CIE pointer names the CIE.
    one->Status |= DWFI_DELETED;
    ASSERT_EQ(dw.dwarf_cie.calculateSize(), 1);
    EXPECT_EQ(two->EditContents, 24u);
    EXPECT_EQ(dw_managerAt(p)->size(), 40u);
    dw.dwarf_fde.reviseRelocation(true);
    EXPECT_EQ(dw.m_relocations.offsetOf(two->Relo_pos[0]), 28u);
    EXPECT_EQ(dw.m_relocations.offsetOf(two->Relo_pos[1]), 32u);
    EXPECT_EQ(dw.m_relocations.getAddend(two->Relo_pos[0]), 0);
}

// The header is read by its fields: a code alignment factor of two bytes is
// a header of 14 bytes, written as it stands.
TEST_F(DWFrameTest, HeaderReadByItsFields) {
    std::vector<uint8_t> c = cie(kNoAugmentation, {0x80, 0x01, 0x7C}, {0x0C, 0x0F, 0x00, 0x00, 0x00, 0x00});
    std::vector<uint8_t> bytes = Bytes().add(c).add(fde(0, 8, {})).b;
    CMPosition p = piece(bytes);
    relocation(p, static_cast<uint32_t>(c.size()) + 4, 0);
    relocation(p, static_cast<uint32_t>(c.size()) + 8, 0);
    bool ok = false;
    CMPosition first = dw_main().dwarf_cie.createCie(p, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(DWFrameCieList::at(first)->HeaderSize, 14u);
    EXPECT_EQ(DWFrameCieList::at(first)->CodeAlign, 128u);
    ASSERT_EQ(dw_main().dwarf_cie.calculateSize(), 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(dw_main().dwarf_cie.writeFrame(out, first, 0), 1);
    EXPECT_EQ(out, bytes);
}

TEST_F(DWFrameTest, UnreadableRecordsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool relocated;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"code alignment 0", Bytes().add(cie(kNoAugmentation, {0x00, 0x7C}, {0x00, 0x00, 0x00})).b, false, "(3071)"},
        {"data alignment 0", Bytes().add(cie(kNoAugmentation, {0x02, 0x00}, {0x00, 0x00, 0x00})).b, false, "(3071)"},
        {"an augmentation", Bytes().add(cie({'z', 0}, kFactors, {0x00, 0x00})).b, false, "(3071)"},
        {"an FDE without relocations",
         Bytes().add(cie(kNoAugmentation, kFactors, {0x00, 0x00, 0x00})).add(fde(0, 4, {})).b, false, "(3070)"},
    };
    for (const Case& c : cases) {
        dw_main().reset();
        CMPosition p = piece(c.bytes);
        bool ok = true;
        std::string printed = refused([&] { dw_main().dwarf_cie.createCie(p, ok); });
        EXPECT_NE(printed.find(c.code), std::string::npos) << c.name << ": " << printed;
    }
}

TEST(DWFdeInstructionTest, Builders) {
    struct Advance {
        uint32_t bytes, codeAlign;
        uint8_t op;
        uint32_t operand;
    } advances[] = {{63, 1, 0x7F, 0},    {64, 1, 0x02, 64},       {255, 1, 0x02, 255}, {256, 1, 0x03, 256},
                    {65535, 1, 0x03, 65535}, {65536, 1, 0x04, 65536}, {126, 2, 0x7F, 0}, {128, 2, 0x02, 64}};
    for (const Advance& a : advances) {
        DWFdeInstruction s(0, a.codeAlign, -4, 42);
        DWFrameInstr i;
        ASSERT_EQ(s.buildAdvance(a.bytes, i), 1);
        EXPECT_EQ(i.OpType, a.op) << a.bytes;
        EXPECT_EQ(i.Operand1, a.operand) << a.bytes;
        EXPECT_EQ(s.m_location, a.bytes) << a.bytes;
    }
    DWFdeInstruction s(0, 2, -4, 42);
    DWFrameInstr i;
    i.OpType = 0x85;
    i.Operand1 = 3;
    EXPECT_EQ(s.changeRegister(&i, 5, 70), 1);
    EXPECT_EQ(i.OpType, 0x05);
    EXPECT_EQ(i.Operand1, 70u);
    EXPECT_EQ(i.Operand2, 3u);
    EXPECT_EQ(s.changeRegister(&i, 70, 5), 1);
    EXPECT_EQ(i.OpType, 0x85);
    EXPECT_EQ(i.Operand1, 3u);
    DWFrameInstr both;
    both.OpType = 0x09;
    both.Operand1 = both.Operand2 = 7;
    EXPECT_EQ(s.changeRegister(&both, 7, 9), 1);
    EXPECT_EQ(both.Operand1, 9u);
    EXPECT_EQ(both.Operand2, 9u);
    // The frame grows by 4: the saved register lies 4 lower, the CFA 4 higher.
    DWFrameInstr saved;
    saved.OpType = 0x8E;
    saved.Operand1 = 1;
    EXPECT_EQ(s.updateFdeOffset(&saved, 4), 1);
    EXPECT_EQ(saved.Operand1, 2u);
    DWFrameInstr cfa;
    cfa.OpType = 0x0E;
    cfa.Operand1 = 8;
    EXPECT_EQ(s.updateFdeOffset(&cfa, 4), 1);
    EXPECT_EQ(cfa.Operand1, 12u);
    // Registers 24 to 31 of the VN family have their size.
    EXPECT_EQ(DWFdeInstruction(0, 1, -1, 46).registerSize(24), 2u);
    EXPECT_EQ(DWFdeInstruction(0, 1, -1, 46).registerSize(8), 1u);
    EXPECT_EQ(DWFdeInstruction(0, 1, -1, 42).registerSize(100), 4u);
}
}  // namespace

// A function's frame after code edits, each on a fresh parse of one FDE at
// 0x1000 (code alignment 2, data alignment -4, the CFA at r15 + 0 in the CIE).
class DWFrameUpdateTest : public DWFrameTest {
protected:
    DWFrameFde* parseOne(const std::vector<uint8_t>& body, uint16_t machine, CMPosition& fdePos) {
        m_model->m_elfHeader.m_machine = machine;
        std::vector<uint8_t> bytes = Bytes().add(cie(kNoAugmentation, kFactors, {0x0C, 0x0F, 0x00})).add(fde(0x1000, 0x40, body)).b;
        CMPosition p = piece(bytes);
        relocation(p, 16 + 4, 0);
        relocation(p, 16 + 8, 0x1000);
        bool ok = false;
        CMPosition first = dw_main().dwarf_cie.createCie(p, ok);
        EXPECT_TRUE(ok);
        fdePos = first ? DWFrameCieList::at(first)->firstFde : nullptr;
        return DWFrameFdeList::at(fdePos);
    }
    // The live instructions {op, operand 1}.
    static std::vector<std::pair<uint32_t, uint32_t>> live(const DWFrameFde* f) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (CMPosition q = f->firstInstruction; q; q = q->m_next) {
            const DWFrameInstr* i = DWFrameInstrList::at(q);
            if (!(i->Status & DWFI_DELETED)) out.push_back({i->OpType, i->Operand1});
            if (!i->Continue) break;
        }
        return out;
    }
};

TEST_F(DWFrameUpdateTest, EditsOfTheCode) {
    // advance 12 bytes, def_cfa_offset 8, offset r14 (factored 1), advance 16
    // bytes, def_cfa_offset 16, offset r13 (factored 2)
    const std::vector<uint8_t> body = {0x46, 0x0E, 0x08, 0x8E, 0x01, 0x48, 0x0E, 0x10, 0x8D, 0x02};
    const DWRegisterEntry pushed[] = {{8, 4}, {9, 4}};
    typedef std::vector<std::pair<uint32_t, uint32_t>> Instructions;
    struct Case {
        const char* name;
        std::function<uint16_t(DWFrameFdeList&, CMPosition)> edit;
        uint32_t range;
        Instructions after;
    } cases[] = {
        {"4 bytes deleted inside the first advance, no stack change",
         [](DWFrameFdeList& l, CMPosition f) { return l.deleteFde(0, f, 0x1004, 4, 0, 0, DW_STACK_NONE); }, 0x3C,
         {{0x44, 0}, {0x0E, 8}, {0x8E, 1}, {0x48, 0}, {0x0E, 16}, {0x8D, 2}}},
        {"the code of the first advance deleted with its push of 8 bytes",
         [](DWFrameFdeList& l, CMPosition f) { return l.deleteFde(0, f, 0x1000, 12, 0, 8, DW_STACK_PUSH); }, 0x34,
         {{0x48, 0}, {0x0E, 8}, {0x8D, 0}}},
        {"6 bytes that push r8 and r9 inserted at the start",
         [&](DWFrameFdeList& l, CMPosition f) { return l.insertFde(f, 0x1000, 6, pushed, 2, 8, DW_STACK_PUSH); }, 0x46,
         {{0x43, 0}, {0x0E, 8}, {0x88, 1}, {0x89, 2}, {0x46, 0}, {0x0E, 16}, {0x8E, 3}, {0x48, 0}, {0x0E, 24}, {0x8D, 4}}},
        {"an insertion without stack change lengthens the advance over it",
         [](DWFrameFdeList& l, CMPosition f) { return l.insertFde(f, 0x1010, 4, nullptr, 0, 0, DW_STACK_NONE); }, 0x44,
         {{0x46, 0}, {0x0E, 8}, {0x8E, 1}, {0x4A, 0}, {0x0E, 16}, {0x8D, 2}}},
        {"a whole deletion",
         [](DWFrameFdeList& l, CMPosition f) { return l.deleteFde(1, f, 0x1000, 0x40, 0, 0, DW_STACK_NONE); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dw_main().reset();
        CMPosition fdePos = nullptr;
        DWFrameFde* f = parseOne(body, 42, fdePos);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(c.edit(dw_main().dwarf_fde, fdePos), 1);
        EXPECT_EQ(f->AddrRange, c.range);
        EXPECT_EQ(live(f), c.after);
        // A whole deletion takes the FDE and its relocations out.
        bool whole = c.range == 0;
        EXPECT_EQ((f->Status & DWFI_DELETED) != 0, whole);
        EXPECT_EQ((dw_main().m_relocations.getStatus(f->Relo_pos[1]) & DWRelocationList::DELETED) != 0, whole);
    }
    // No instructions: an insertion only lengthens the range.
    dw_main().reset();
    CMPosition fdePos = nullptr;
    DWFrameFde* empty = parseOne({}, 42, fdePos);
    EXPECT_EQ(dw_main().dwarf_fde.insertFde(fdePos, 0x1000, 6, pushed, 2, 8, DW_STACK_PUSH), 1);
    EXPECT_EQ(empty->AddrRange, 0x46u);
    EXPECT_EQ(empty->firstInstruction, nullptr);
}

TEST_F(DWFrameUpdateTest, RegisterReplacedWithItsComponents) {
    typedef std::vector<std::pair<uint32_t, uint32_t>> Instructions;
    struct Case {
        const char* name;
        uint16_t machine;
        uint32_t from, to;
        std::vector<uint8_t> body;
        Instructions after;
    } cases[] = {
        // DW_CFA_offset r0, r16 and r8 of VN register 0 name 1, 17 and 9.
        {"VN register and its aliases", 46, 0, 1, {0x80, 0x01, 0x90, 0x02, 0x88, 0x03},
         {{0x81, 1}, {0x91, 2}, {0x89, 3}}},
        // Register 0 of the 47 family has four components, register 8 one:
        // the components without a partner keep their register.
        {"fewer components never make register -1", 47, 0, 8, {0x80, 0x01, 0x98, 0x02, 0x90, 0x03},
         {{0x88, 1}, {0x98, 2}, {0x90, 3}}},
        {"KX", 42, 14, 13, {0x8E, 0x01, 0x0D, 0x0E}, {{0x8D, 1}, {0x0D, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dw_main().reset();
        CMPosition fdePos = nullptr;
        DWFrameFde* f = parseOne(c.body, c.machine, fdePos);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dw_main().dwarf_fde.changeRegister(fdePos, c.from, c.to), 1);
        EXPECT_EQ(live(f), c.after);
    }
    m_model->m_elfHeader.m_machine = 46;
    EXPECT_NE(refused([&] { dw_main().dwarf_fde.changeRegNumber(24); }).find("3708"), std::string::npos);
    m_model->m_elfHeader.m_machine = 42;
    EXPECT_NE(refused([&] { dw_main().dwarf_fde.checkRegNumber(131); }).find("3705"), std::string::npos);
}
