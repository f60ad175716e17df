// The WZ short-format decisions on hand-built instruction records: the
// pattern of an instruction, the change code its values ask for, and the
// record after the change.
#include <map>
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/varaccess/sf_main_wz.h"

#include <cstdlib>
#include <deque>
#include <vector>

#include <memory>

#include "OB/ob_link.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"

namespace {
// Relocated values are looked up by relocation number.
class TestSF : public OTSFOptWZ {
public:
    // The base class gets the same shared pass context as the other tests, but its relocation
    // lookup is replaced below, so these tests need no relocation list.
    TestSF() : OTSFOptWZ(ot_testPassContext()) {}
    std::map<uint32_t, uint32_t> values;
    // A number missing from the map writes 0 and returns false, so a caller can tell a known value
    // of 0 from an unknown one only by the result.
    bool sf_relocTargetValue(uint32_t relocation, uint32_t* value) override {
        auto it = values.find(relocation);
        *value = it == values.end() ? 0 : it->second;
        return it != values.end();
    }
};

// One operand as the tests write it; kind goes unchanged into wz_type, and a relocation of 0 means
// the operand has none.
struct Operand {
    uint8_t kind;
    uint32_t value;  // the immediate or the displacement
    uint32_t relocation;
};

// Fills the instruction record the way the decision methods read it: opcode, size, operand count,
// then one m_ea entry per operand in order. Entries behind the last operand are not touched, so
// wz_eacnt has to match the list.
void load(TestSF& sf, uint8_t op, uint8_t size, std::initializer_list<Operand> operands) {
    sf.m_psd.wz_op = op, sf.m_psd.wz_size = size;
    sf.m_psd.wz_eacnt = static_cast<uint8_t>(operands.size());
    int k = 0;
    for (const Operand& o : operands) {
        PSDTBL_WZ_EA& e = sf.m_ea[k++];
        // Clearing the entry first leaves the value field that is not set below at 0, which the
        // checks on wz_sval and wz_uval in AppliedChanges rely on.
        e = PSDTBL_WZ_EA{};
        e.wz_type = o.kind;
        e.wz_rel = o.relocation;
        // Kinds 10 and 11 hold a signed immediate and are read from wz_sval; the others, kind 12
        // included, go into wz_uval. So -200 with kind 12 is stored as its unsigned 32-bit
        // pattern.
        if (o.kind == 10 || o.kind == 11) e.wz_sval = static_cast<int32_t>(o.value);
        else e.wz_uval = o.value;
        // The displacement is set for immediates and registers too; the kind decides which field
        // counts, so the same Operand serves both uses.
        e.wz_disp = o.value;
    }
}

class OTShortFormatWZTest : public RBTest {};

// Each row is classified first, then turned into a change code. The code packs three bytes: bits
// 16 to 23 for the immediate, 8 to 15 for the first operand's displacement, 0 to 7 for the
// second's. 0x020005 thus shortens the immediate and the second displacement together, and 0
// leaves the instruction alone. Displacements are scaled by the access size: 510 in a word move is
// 255 units and fits 8 bits, 512 is 256 units and does not; for a long move the last fit is 1020.
TEST_F(OTShortFormatWZTest, Decisions) {
    // The opcode numbers as wz_op holds them; the tests further down use 59 and 2 again for the
    // same instructions.
    const uint8_t MOV = 59, ADD = 2, SUB = 122, PUSH = 78, BSET = 36, MOVU = 60, NOP = 72;
    const struct Case {
        const char* name;
        uint8_t op, size;
        // Initialising the aggregate with braces ties the list's backing array to the life of
        // cases, so the loop below can still read it. A list copied out of here would not keep the
        // array alive.
        std::initializer_list<Operand> operands;
        // The pattern tells which operands may shrink: 1 an immediate, 2 the first displacement, 3
        // the second, 4 both displacements, 5 an immediate and the second displacement, 0 nothing.
        uint16_t pattern;
        // The same immediate can give different codes by destination: 200 into a register takes
        // the unsigned 8-bit form 0x12, but to memory the signed 16-bit form 0x01, as 200 is above
        // the signed 8-bit limit of 127.
        uint32_t code;
    } cases[] = {
        {"MOV.L #5 into a register", MOV, 5, {{12, 5, 0}, {16, 0, 0}}, 1, 0x020000},
        {"MOV.L #200 into a register", MOV, 5, {{12, 200, 0}, {16, 0, 0}}, 1, 0x120000},
        {"MOV.L #-200 into a register", MOV, 5, {{12, static_cast<uint32_t>(-200), 0}, {16, 0, 0}}, 1, 0x010000},
        {"MOV.L #200 to memory", MOV, 5, {{12, 200, 0}, {17, 0, 0}}, 1, 0x010000},
        {"MOV.L #0x123456 into a register", MOV, 5, {{12, 0x123456, 0}, {16, 0, 0}}, 1, 0x110000},
        {"MOV.L #0x1234567 stays", MOV, 5, {{12, 0x1234567, 0}, {16, 0, 0}}, 1, 0},
        {"a relocated #200 into a register", MOV, 5, {{12, 0, 3}, {16, 0, 0}}, 1, 0x120000},
        {"an unknown relocated value stays", MOV, 5, {{12, 0, 4}, {16, 0, 0}}, 1, 0},
        {"ADD with a 24-bit immediate", ADD, 0, {{12, 0x400000, 0}, {16, 1, 0}, {16, 2, 0}}, 1, 0x110000},
        {"ADD with a 16-bit immediate", ADD, 0, {{10, static_cast<uint32_t>(-3), 0}, {16, 1, 0}, {16, 2, 0}}, 1,
         0x020000},
        {"a two-operand ADD of a 32-bit immediate has no pattern", ADD, 0, {{12, 5, 0}, {16, 1, 0}}, 0, 0},
        {"MOV.W 510[R1] into a register", MOV, 3, {{20, 510, 0}, {16, 0, 0}}, 2, 0x000500},
        {"MOV.W 512[R1] stays", MOV, 3, {{20, 512, 0}, {16, 0, 0}}, 2, 0},
        {"MOV.L 1020[R1] into a register", MOV, 5, {{20, 1020, 0}, {16, 0, 0}}, 2, 0x000500},
        {"MOV.L 0[R1] drops the field", MOV, 5, {{20, 0, 0}, {16, 0, 0}}, 2, 0x001300},
        {"SUB 16[R1].L", SUB, 0, {{20, 16, 0}, {16, 2, 0}}, 2, 0x000500},
        {"PUSH 40[R1]", PUSH, 5, {{20, 40, 0}}, 2, 0x000500},
        {"MOVU.B 4[R1]", MOVU, 2, {{20, 4, 0}, {16, 2, 0}}, 2, 0x000500},
        {"MOVU.L has no short form", MOVU, 5, {{20, 4, 0}, {16, 2, 0}}, 0, 0},
        {"a register to 8[R2]", MOV, 5, {{16, 1, 0}, {20, 8, 0}}, 3, 0x000005},
        {"a register to 0[R2]", MOV, 5, {{16, 1, 0}, {20, 0, 0}}, 3, 0x000013},
        {"BSET #3 in 4[R2]", BSET, 2, {{2, 3, 0}, {20, 4, 0}}, 3, 0x000005},
        {"a byte #xx:8 to memory", MOV, 2, {{6, 7, 0}, {20, 4, 0}}, 3, 0x000005},
        {"memory to memory", MOV, 5, {{20, 8, 0}, {20, 0, 0}}, 4, 0x000513},
        {"memory to memory, both 8 bits", MOV, 5, {{20, 8, 0}, {20, 12, 0}}, 4, 0x000505},
        {"a long immediate to memory", MOV, 5, {{12, 100, 0}, {20, 300, 0}}, 5, 0x020005},
        {"a long immediate to far memory", MOV, 5, {{12, 100, 0}, {20, 1024, 0}}, 5, 0x020000},
        {"NOP", NOP, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSF sf;
        // Relocation 3 resolves to 200 and so must give the same code as a plain #200. Relocation
        // 4 is left out on purpose: its operand holds 0, yet it must not be shortened as if its
        // value were 0.
        sf.values = {{3, 200}};
        load(sf, c.op, c.size, c.operands);
        uint16_t pattern = sf.sf_classify();
        EXPECT_EQ(pattern, c.pattern);
        // The pattern just computed is passed on, not the expected one, so a wrong classification
        // usually shows up in both checks.
        EXPECT_EQ(sf.sf_makeChangeCode(pattern), c.code);
    }
}

// The change is applied to one fixed record, a kind 12 immediate of 5 and a register.
// sf_applyChange goes by the code alone: 0x000500 turns the first operand into kind 19 although it
// was an immediate.
TEST_F(OTShortFormatWZTest, AppliedChanges) {
    const struct Case {
        const char* name;
        uint32_t code;
        uint8_t kind1, kind2;
        // Signed immediate kinds move the 5 from wz_uval to wz_sval and clear the former; the
        // unsigned 8-bit kind and the displacement changes leave it in wz_uval.
        int32_t sval;
        uint32_t uval;
    } cases[] = {
        {"signed 8-bit immediate", 0x020000, 7, 16, 5, 0},
        {"unsigned 8-bit immediate", 0x120000, 8, 16, 0, 5},
        {"signed 16-bit immediate", 0x010000, 10, 16, 5, 0},
        {"signed 24-bit immediate", 0x110000, 11, 16, 5, 0},
        {"8-bit displacement", 0x000500, 19, 16, 0, 5},
        {"no displacement", 0x001300, 17, 16, 0, 5},
        {"second operand's displacement", 0x000005, 12, 19, 0, 5},
        {"an immediate change wins over the first displacement", 0x020500, 7, 16, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSF sf;
        // Loaded anew for each row, because the change before it has rewritten the kinds and
        // values.
        load(sf, 59, 5, {{12, 5, 0}, {16, 0, 0}});
        sf.sf_applyChange(c.code);
        EXPECT_EQ(sf.m_ea[0].wz_type, c.kind1);
        EXPECT_EQ(sf.m_ea[1].wz_type, c.kind2);
        EXPECT_EQ(sf.m_ea[0].wz_sval, c.sval);
        EXPECT_EQ(sf.m_ea[0].wz_uval, c.uval);
    }
}

// The data areas of a piece that starts at 0x1000, and the offset record a
// change lands on.
class AreaSF : public TestSF {
public:
    // With a fixed start the address to look up is the record offset plus 0x1000, so 0x1020 falls
    // on the area at offset 0x20.
    uint32_t partStart(const SCT_SUB_OPT*) override { return 0x1000; }
};

TEST_F(OTShortFormatWZTest, DataAreasAndChangedRecords) {
    // Serves only as an identity: the records all point to it as their owner, and its contents
    // stay empty.
    CMListNode unit{};
    // A deque keeps its elements in place when it grows at the end. The records link to each other
    // by address and the tests hold such addresses, which a growing vector would invalidate.
    std::deque<OFFINF_WZ> chain;
    // Appends a record and links it behind the one before. The new record's next stays null, which
    // ends the chain, and records have to be added by rising offset.
    auto add = [&](uint32_t offset, uint16_t kind, uint32_t size, uint8_t flags = 0) {
        OFFINF_WZ r{};
        r.objfil_posp = &unit, r.secoffset = offset, r.off_kind = kind, r.off_gapsize = size, r.off_flg = flags;
        chain.push_back(r);
        if (chain.size() > 1) chain[chain.size() - 2].next = &chain.back();
        return &chain.back();
    };
    add(0x04, OFFWZ_BRANCH, 2);
    add(0x10, OFFPQ_AREA, 8, 1);  // deleted
    add(0x20, OFFPQ_AREA, 8);
    SCT_SUB_OPT record{};
    // The field is declared for another record type, so the pointer is cast on the way in;
    // sf_checkDataArea must read it back as OFFINF_WZ.
    record.sub_opt_offinftopp = reinterpret_cast<OFFINF_KX*>(&chain.front());
    AreaSF sf;
    // An area covers its start but not its end: 8 bytes at 0x20 take in 0x1020 to 0x1027, and
    // 0x1028 is outside. 0x1012 lies within the record at 0x10 but is outside as well, because
    // that record is deleted.
    const struct {
        uint32_t address;
        bool outside;
        uint32_t length;
    } areas[] = {{0x1004, true, 0}, {0x1012, true, 0}, {0x1020, false, 8}, {0x1027, false, 8}, {0x1028, true, 0}};
    for (const auto& a : areas) {
        SCOPED_TRACE(a.address);
        // The preset 99 shows that the length is written in both outcomes: the area's size inside,
        // 0 outside.
        uint32_t length = 99;
        EXPECT_EQ(sf.sf_checkDataArea(&record, a.address, &length), a.outside);
        EXPECT_EQ(length, a.length);
    }
    // A change of the 2-byte branch at 4 to 1 byte.
    CODCH change{};
    change.chg_ob_off = 4, change.chg_old_sz = 2, change.chg_new_sz = 1;
    // The result is the cursor for the next change. The record at 4 matches the change and is used
    // up, so the cursor moves on to the next record, deleted or not.
    EXPECT_EQ(sf.sf_updateOffinf(&chain[0], &chain[2], &change), &chain[1]);
    // The gap takes the new size of the instruction, 2 to 1.
    EXPECT_EQ(chain[0].off_gapsize, 1u);
    // A change before the cursor's record leaves it the cursor.
    change.chg_ob_off = 2;
    // The change at 2 has no record of its own, and the cursor at 0x10 lies behind it. Moving on
    // here would lose the record for a later change.
    EXPECT_EQ(sf.sf_updateOffinf(&chain[1], &chain[2], &change), &chain[1]);
    // A cursor past the end record, or none, gives none.
    EXPECT_EQ(sf.sf_updateOffinf(chain[2].next, &chain[1], &change), nullptr);
    // Here the cursor's record at 0x20 lies behind the end record at 0x10, so the range is empty.
    EXPECT_EQ(sf.sf_updateOffinf(&chain[2], &chain[1], &change), nullptr);
    EXPECT_EQ(sf.sf_updateOffinf(nullptr, &chain[2], &change), nullptr);
}

// The relocations of shortened operands, in a list of their own.
TEST_F(OTShortFormatWZTest, RelocationsOfShortenedOperands) {
    CMListNode symbolNode{}, pieceNode{};
    OBRelocationList list;
    OBRelocationList* saved = ot_testTables().m_relocations;
    // The optimize methods take only a place number and find the relocation through the shared
    // tables, so the tables must point at this list during the calls.
    ot_testTables().m_relocations = &list;
    auto add = [&](std::initializer_list<uint8_t> types) {
        std::vector<OBRelocationTerm> terms;
        for (uint8_t t : types) {
            OBRelocationTerm term;
            term.m_type = t;
            // Only types below 64 get the symbol, which here are the one-term relocations; the
            // terms of the four-term expressions have none. The type changes below do not need it.
            term.m_symbol = t == 0x83 || t >= 64 ? nullptr : &symbolNode;
            term.m_offset = 0x10;
            terms.push_back(term);
        }
        list.add(&pieceNode, terms.data(), static_cast<uint32_t>(terms.size()));
        // A place is the index plus one, which leaves 0 free to mean no relocation. Direct access
        // to the list therefore subtracts 1.
        return list.getCount();  // the place: index + 1
    };
    // Two shapes are covered. A one-term relocation has its type in term 0; an expression has it
    // in the last of four terms, as 64 or more, and that last type is what has to change.
    const uint32_t imm = add({1}), base = add({0x80, 0x80, 0x83, 65}), dsp = add({4}), dspUL = add({0x80, 0x80, 0x83, 76}),
                   gone = add({13}), odd = add({0x80, 0x80, 0x83, 66}), plain = add({6});
    TestSF sf;
    auto type = [&](uint32_t place, uint32_t term) { return list.get(place - 1).term(term).m_type; };
    sf.sf_ImmEaRelOptimize(OTSFOptWZ::IMM_U8, imm, 0x21);
    EXPECT_EQ(type(imm, 0), 7);
    // Besides the type, the call moves the relocation to the offset given as its last argument,
    // replacing the 0x10 set by add.
    EXPECT_EQ(list.get(imm - 1).offset(), 0x21u);
    sf.sf_ImmEaRelOptimize(OTSFOptWZ::IMM_S8, base, 0x22);
    // The final type is in term 3 and goes from 65 to 72; the three terms in front of it describe
    // the value and not the field.
    EXPECT_EQ(type(base, 3), 72);
    sf.sf_DspEaRelOptimize(OTSFOptWZ::DSP_8, dsp, 0x23);
    EXPECT_EQ(type(dsp, 0), 7);
    sf.sf_DspEaRelOptimize(OTSFOptWZ::DSP_8, dspUL, 0x24);
    EXPECT_EQ(type(dspUL, 3), 78);
    // A vanished field keeps its type; the relocation is marked.
    sf.sf_DspEaRelOptimize(OTSFOptWZ::DSP_NONE, gone, 0x25);
    EXPECT_EQ(type(gone, 0), 13);
    // The mark is kept beside the relocation in its optimize info, which has to exist before its
    // flags can be read.
    const auto* opt = static_cast<const REL_OPT*>(list.getOptimizeInfo(gone - 1));
    ASSERT_NE(opt, nullptr);
    EXPECT_TRUE(opt->rel_opt_accinf & OTSFOptWZ::REL_FIELD_GONE);
    // A one-term displacement of another type stays as it is.
    sf.sf_DspEaRelOptimize(OTSFOptWZ::DSP_8, plain, 0x26);
    EXPECT_EQ(type(plain, 0), 6);
    // The offset is checked too: had the call handled this type, it would have written 0x26 here.
    EXPECT_EQ(list.get(plain - 1).offset(), 0x10u);
    // An unexpected final type of an expression is an internal fault.
    auto [printed, ended] = runCaptured([&] { sf.sf_DspEaRelOptimize(OTSFOptWZ::DSP_8, odd, 0x27); });
    EXPECT_NE(printed.find("9102"), std::string::npos) << printed;
    // The earlier IMM_S8 call has already turned the final type of base into 72, so this call
    // meets 72 and not 65. The step depends on that order.
    auto [printed2, ended2] = runCaptured([&] { sf.sf_ImmEaRelOptimize(OTSFOptWZ::IMM_U8, base, 0x28); });
    EXPECT_NE(printed2.find("Invalid Rel Info"), std::string::npos) << printed2;
    // The info record is released here, and its entry in the list is then cleared so that the list
    // keeps no pointer to freed memory. It must come after the last use of opt.
    std::free(const_cast<REL_OPT*>(opt));
    list.setOptimizeInfo(gone - 1, nullptr);
    ot_testTables().m_relocations = saved;
}

// The value a relocation gives: an absolute symbol's value and the addend;
// a symbol in no piece and an expression give none.  Only an absolute symbol's value stays whatever the edits.
TEST_F(OTShortFormatWZTest, ValuesRelocationsGive) {
    OBSymbol absolute, loose;
    // This section index marks the symbol as absolute, so its value is taken as it stands, without
    // the address of any piece.
    absolute.m_sectionIndex = 0xFFF1;
    absolute.m_value = 0x40;
    CMListNode absoluteNode{nullptr, nullptr, &absolute}, looseNode{nullptr, nullptr, &loose}, pieceNode{};
    loose.m_sectionIndex = 1;  // defined, but in no piece
    OBRelocationList list;
    OBRelocationList* saved = ot_testTables().m_relocations;
    ot_testTables().m_relocations = &list;
    const struct {
        // A place that gives no value must not count as staying either; in these rows gives and
        // stays agree.
        const char* name;
        CMPosition symbol;
        // The addend is signed and added to the symbol's value: 0x40 with -3 gives 0x3D.
        int32_t addend;
        uint32_t terms;
        bool gives;
        uint32_t value;
        bool stays;
    } cases[] = {
        {"an absolute symbol", &absoluteNode, 0, 1, true, 0x40, true},
        {"an absolute symbol and an addend", &absoluteNode, -3, 1, true, 0x3D, true},
        {"a symbol in no piece", &looseNode, 0, 1, false, 0, false},
        {"an expression of four terms", &absoluteNode, 0, 4, false, 0, false},
    };
    // The class itself is used here and not TestSF, whose override would hide the lookup under
    // test.
    OTSFOptWZ sf(ot_testPassContext());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first term is filled in. In the row with four terms it is the same absolute
        // symbol that resolves on its own, so the refusal comes from the number of terms.
        std::vector<OBRelocationTerm> terms(c.terms);
        terms[0].m_symbol = c.symbol;
        terms[0].m_addend = c.addend;
        terms[0].m_type = 1;
        list.add(&pieceNode, terms.data(), c.terms);
        const uint32_t place = list.getCount();
        // A value that none of the rows expects, so a call that fails without writing 0 is
        // noticed.
        uint32_t value = 0xEEEE;
        EXPECT_EQ(sf.sf_relocTargetValue(place, &value), c.gives);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(sf.sf_valueStays(place), c.stays);
    }
    uint32_t value = 1;
    // Place 0 means no relocation; it must be refused before it is turned into an index, and still
    // write 0.
    EXPECT_FALSE(sf.sf_relocTargetValue(0, &value));
    EXPECT_EQ(value, 0u);
    // The shared tables outlive the local list, so the old pointer goes back before the list is
    // destroyed.
    ot_testTables().m_relocations = saved;
}
}  // namespace

namespace {
// A symbol less a base of the family, in the last of four terms' final
// type: "v" is absolute at 0x2345, "w" lies 4 bytes into a piece at 0x10 of
// a section at 0x3000, and "__RAM_TOP" is the base at 0x2001 (its low bits
// do not count).
class BaseValueTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        // The tables are saved whole, by value, so TearDown can undo whatever a test changes in
        // them and not just the two pointers set here.
        saved = ot_testTables();
        ot_testTables().m_model = &model;
        ot_testTables().m_relocations = &relocations;
        OBSectionInfo info;
        info.m_address = 0x3000;
        section = std::make_unique<OBSection>(info);
        // The same info now describes the piece, whose address counts from the start of its
        // section. With the owner set below, "w" comes to 0x3000 + 0x10 + 4 = 0x3014.
        info.m_address = 0x10;
        info.m_size = 0x20;
        piecePos = model.m_pieces.create(info);
        SUB_AT(piecePos)->m_owner = section.get();
        // The symbol's own value is 0 on purpose: the address of a base must come from m_bases,
        // and it is recognised by its name.
        base = symbol("__RAM_TOP", 0xFFF1, 0, nullptr);
        v = symbol("v", 0xFFF1, 0x2345, nullptr);
        w = symbol("w", 1, 4, piecePos);
        other = symbol("x", 0xFFF1, 0x2000, nullptr);
    }
    void TearDown() override {
        relocations.deleteAll();
        // This runs before the fixture's members are destroyed, so the shared tables never point
        // at a model or list that is gone.
        ot_testTables() = saved;
        RBTest::TearDown();
    }
    CMPosition symbol(const char* name, uint16_t index, uint32_t value, CMPosition piece) {
        CMPosition p = model.m_symbols.insertBeforeSymbol(nullptr, name, 0x10, nullptr, piece, true);
        OBSymbolList::at(p)->m_sectionIndex = index;
        OBSymbolList::at(p)->m_value = value;
        return p;
    }
    // Builds first + addend - second as four terms: two symbols, the 0x83 term that combines them,
    // and the final type that names the field. Returns the place of the new relocation.
    uint32_t expression(CMPosition first, int32_t addend, CMPosition second, uint8_t final) {
        OBRelocationTerm t[4];
        t[0].m_type = 0x80, t[0].m_symbol = first, t[0].m_addend = addend;
        t[1].m_type = 0x80, t[1].m_symbol = second;
        t[2].m_type = 0x83;
        t[3].m_type = final;
        relocations.add(piecePos, t, 4);
        return relocations.getCount();
    }
    OBLinkModel model;
    OBRelocationList relocations;
    OCLinkTables saved;
    std::unique_ptr<OBSection> section;
    CMPosition piecePos = nullptr, base = nullptr, v = nullptr, w = nullptr, other = nullptr;
};
}  // namespace

TEST_F(BaseValueTest, BaseRelativeValues) {
    // The final types are 64 plus a number. Of these three only ABS16U gives a value; the other
    // two make the expression fail even with a fixed base.
    const uint8_t ABS16U = 64 + 4, ABS16 = 64 + 3, ABS8U = 64 + 7;
    struct Row {
        const char* name;
        CMPosition first;
        int32_t addend;
        CMPosition second;
        uint8_t final;
        // With both a and b set the base is fixed. With b at 0 it may move, and then an absolute
        // symbol gives no value, since the distance to it could change.
        uint16_t a, b;
        bool listed;  // the section is in the base's table, with slack 3
        bool gives;
        uint32_t value;
        bool stays;  // within a run
    };
    // The base's low bits are dropped first: 0x2345 - 0x2000 = 0x345. For "w" with addend 2 it is
    // 0x3016 - 0x2000 = 0x1016, and with a base that may move the slack of 3 is added, giving
    // 0x1019 as the largest distance to allow for.
    const Row rows[] = {
        {"an absolute symbol less a fixed base", v, 0, base, ABS16U, 1, 1, false, true, 0x345, true},
        {"an absolute symbol less a base that may move", v, 0, base, ABS16U, 1, 0, false, false, 0, false},
        {"a final type no short field comes from", v, 0, base, ABS16, 1, 1, false, false, 0, false},
        {"an 8-bit final type neither", v, 0, base, ABS8U, 1, 1, false, false, 0, false},
        {"less a symbol that is no base", v, 0, other, ABS16U, 1, 1, false, false, 0, false},
        {"a symbol of a listed section, fixed base", w, 2, base, ABS16U, 1, 1, true, true, 0x1016, true},
        {"with the base's slack when it may move", w, 2, base, ABS16U, 1, 0, true, true, 0x1019, true},
        {"a symbol of a section not in the table", w, 2, base, ABS16U, 1, 1, false, false, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OTSFOptWZ sf(ot_testPassContext());
        sf.m_bases[1].a = r.a, sf.m_bases[1].b = r.b, sf.m_bases[1].address = 0x2001;
        sf.m_baseTables[1] = std::make_unique<CMAddrHashTable>(1024, 1, 0);
        if (r.listed) {
            sf.m_baseSections.push_back({section.get(), 3});
            // The table maps a section's address to its index in m_baseSections. The 0 stored here
            // is the entry pushed just before, so the two must be filled in step.
            sf.m_baseTables[1]->insert(0x3000, 0);
        }
        const uint32_t place = expression(r.first, r.addend, r.second, r.final);
        uint32_t value = 0xEEEE;
        EXPECT_EQ(sf.sf_exprValue(place, &value), r.gives);
        EXPECT_EQ(value, r.value);
        // The general lookup has to hand an expression on and give the same answer, including 0 on
        // failure.
        EXPECT_EQ(sf.sf_relocTargetValue(place, &value), r.gives);
        EXPECT_EQ(value, r.value);
        EXPECT_EQ(sf.sf_valueStays(place), r.stays);
    }
    // The base symbol alone gives the base's address only when it is fixed.
    for (uint16_t b : {uint16_t(0), uint16_t(1)}) {
        OTSFOptWZ sf(ot_testPassContext());
        sf.m_bases[1].a = 1, sf.m_bases[1].b = b, sf.m_bases[1].address = 0x2001;
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = base;
        relocations.add(piecePos, &t, 1);
        uint32_t value = 0xEEEE;
        EXPECT_EQ(sf.sf_relocTargetValue(relocations.getCount(), &value), b == 1);
        // Alone, the base gives its full address 0x2001 with the low bits kept, unlike in the
        // expressions above.
        EXPECT_EQ(value, b ? 0x2001u : 0u);
    }
}

TEST_F(BaseValueTest, BaseKindsOfSections) {
    // Sections 1 to 4 of the link: code, read-only data, writable data and
    // uninitialised data; a RAM section names its -rom partner by number.
    const struct {
        uint32_t type, attribute;
    } kinds[] = {{1, 6}, {1, 2}, {1, 3}, {8, 3}};
    // The sections are created in this order because romLink in the rows below is their number
    // counted from 1.
    for (const auto& k : kinds) {
        OBSectionInfo info;
        info.m_type = k.type;
        info.m_attribute = k.attribute;
        model.m_sections.create(info, nullptr);
    }
    // Without such a partner the data kind the linker marked counts.
    const struct {
        const char* name;
        // A partner number decides before the mark: read-only and uninitialised partners give kind
        // 2, code and writable data give 0. 0xFFFFFFFF and 0xFFFFFFFE name no partner, so the mark
        // is returned as the kind.
        uint32_t romLink;
        uint8_t dataKind;
        uint16_t kind;
    } cases[] = {
        {"no partner", 0xFFFFFFFFu, 0, 0},
        {"no partner, read-only data", 0xFFFFFFFFu, 1, 1},
        {"no partner, uninitialised data", 0xFFFFFFFFu, 2, 2},
        {"a ROM piece's marker", 0xFFFFFFFEu, 0, 0},
        {"a ROM piece's marker, read-only data", 0xFFFFFFFEu, 1, 1},
        {"partner of code", 1, 0, 0},
        {"partner of read-only data", 2, 0, 2},
        {"partner of read-only data, marked read-only", 2, 1, 2},
        {"partner of writable data", 3, 0, 0},
        {"partner of uninitialised data", 4, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OBSection s{OBSectionInfo{}};
        s.m_romLink = c.romLink;
        s.m_dataKind = c.dataKind;
        EXPECT_EQ(OTSFOptWZ::sf_sectionBaseKind(ot_testPassContext(), &s), c.kind);
    }
    // A missing section is accepted and counts as kind 0.
    EXPECT_EQ(OTSFOptWZ::sf_sectionBaseKind(ot_testPassContext(), nullptr), 0);
}

TEST_F(BaseValueTest, BaseAreasFromThePlacedSections) {
    // Section 1 is read-only data, the -rom partner of the RAM sections R1 to
    // R3 (base kind 2); P is code.
    OBSectionInfo rom;
    rom.m_type = 1;
    rom.m_attribute = 2;
    model.m_sections.create(rom, nullptr);
    auto section = [](uint32_t address, uint32_t align, uint32_t attribute, uint32_t romLink) {
        OBSectionInfo i;
        i.m_type = 1;
        i.m_attribute = attribute;
        i.m_address = address;
        i.m_align = align;
        // A link of 1 names the read-only section created above, which makes this a section of
        // kind 2; 0xFFFFFFFF leaves it without a partner.
        i.m_romLink = romLink;
        return std::make_unique<OBSection>(i);
    };
    struct Entry {
        uint32_t group;
        std::vector<OBSection*> sections;
    };
    struct Listed {
        uint32_t key;
        const OBSection* section;
        // In the base's group the slack is the alignment less one: 8 gives 7, 16 gives 15, 4 gives
        // 3. R3 in the other group gets 0.
        uint32_t slack;
    };
    auto R1 = section(0x1000, 8, 3, 1), R2 = section(0x1100, 16, 3, 1), R3 = section(0x8100, 4, 3, 1);
    auto P = section(0x8000, 2, 6, 0xFFFFFFFFu), Q = section(0x1000, 2, 6, 0xFFFFFFFFu);
    auto R4 = section(0x2000, 4, 3, 1);
    const struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool found;
        const OBSection* base;
        uint16_t a, b;
        std::vector<Listed> listed;
    } cases[] = {
        {"no code in front of the base: fixed", {{1, {R1.get(), R2.get()}}, {2, {P.get(), R3.get()}}}, true, R1.get(),
         1, 1, {{0x1000, R1.get(), 7}, {0x1100, R2.get(), 15}, {0x8100, R3.get(), 0}}},
        {"behind code in its entry: not fixed at all", {{1, {Q.get(), R4.get()}}}, true, R4.get(), 0, 0, {}},
        {"first of an entry behind code of its group", {{1, {Q.get()}}, {1, {R4.get()}}}, true, R4.get(), 1, 0,
         {{0x2000, R4.get(), 3}}},
        {"no section of the kind", {{1, {Q.get(), P.get()}}}, false, nullptr, 0, 0, {}},
    };
    // The start list is shared by the whole program, so it is emptied before each case and once
    // more at the end.
    OBStartList& starts = ob_startList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        starts.removeAllGroups();
        for (const Entry& e : c.entries) {
            OBStartManage* g = OBStartList::groupAt(starts.addTail("G", e.sections[0]->m_address, 0, 0));
            // Entries with the same number belong to one group. That is how the third case puts
            // code of another entry in front of R4.
            g->m_continueGroup = e.group;
            // The entry's first record names its first section.
            OBStartManage::at(g->m_records.getHeadPosition())->m_section = e.sections[0];
            // Starts at 1 because addTail has already made the first record, which was given its
            // section just above.
            for (size_t k = 1; k < e.sections.size(); ++k)
                OBStartManage::at(g->addTailData("S", e.sections[k]->m_address, 0x10))->m_section = e.sections[k];
        }
        // Built anew per case, since the indices in the table count from the start of
        // m_baseSections.
        OTSFOptWZ sf(ot_testPassContext());
        OTSFOptWZ::SFBase base;
        EXPECT_EQ(sf.sf_findBaseArea(2, base), c.found);
        EXPECT_EQ(base.section, c.base);
        EXPECT_EQ(base.a, c.a);
        EXPECT_EQ(base.b, c.b);
        CMAddrHashTable table(1024, 1, 0);
        // Works from the base just found. When a is 0, as for R4 behind code in its own entry,
        // nothing is listed and the table stays empty.
        sf.sf_collectBaseSections(base, table, 2);
        EXPECT_EQ(table.m_count, c.listed.size());
        for (const Listed& l : c.listed) {
            const CMAddrHashEntry* e = table.find(l.key);
            ASSERT_TRUE(e) << l.key;
            // The stored value is used as an index next, so the range check has to stop the test
            // and not merely report.
            ASSERT_LT(e->m_value, sf.m_baseSections.size());
            EXPECT_EQ(sf.m_baseSections[e->m_value].section, l.section);
            EXPECT_EQ(sf.m_baseSections[e->m_value].slack, l.slack);
        }
    }
    // The records hold plain pointers to sections that are freed when this test returns, so they
    // must not stay in the shared list.
    starts.removeAllGroups();
}

// One-term places in a piece: "w" lies at 0x14 (4 bytes into the piece at
// 0x10).  Code edits only move a place down, so a field measured for its
// value keeps holding it unless the value could fall below 0.
TEST_F(BaseValueTest, PlacesInAPieceThatStayInRange) {
    const struct {
        const char* name;
        CMPosition symbol;
        int32_t addend;
        // Any negative addend is refused, even while the value is still above 0, because the
        // symbol may move down to the start. At the top, 0x14 + 0x7FFFFFF0 = 0x80000004 no longer
        // counts as a positive value.
        bool stays;
    } cases[] = {
        {"the symbol itself", w, 0, true},
        {"a place behind the symbol", w, 8, true},
        {"a place in front of the symbol", w, -2, false},
        {"a value above 0x7FFFFFFF", w, 0x7FFFFFF0, false},
        {"a base of the family alone", base, 0, false},
        {"an absolute symbol", v, 0, true},
    };
    OTSFOptWZ sf(ot_testPassContext());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_symbol = c.symbol;
        t.m_addend = c.addend;
        relocations.add(piecePos, &t, 1);
        EXPECT_EQ(sf.sf_valueStays(relocations.getCount()), c.stays);
    }
}

// The relocations a change carries.  Places 1 to 3 lie in that order in the
// link's list; the value of place 9 may move.
TEST_F(BaseValueTest, RelocationsAChangeCarries) {
    class StaysSF : public OTSFOptWZ {
    public:
        StaysSF() : OTSFOptWZ(ot_testPassContext()) {}
        // Replaces the value check with a fixed answer by place, so the rows test only how
        // relocations are combined. No real symbol has to move.
        bool sf_valueStays(uint32_t relocation) override { return relocation != 9; }
    };
    OBRelocationTerm t;
    t.m_type = 1;
    t.m_symbol = v;
    // The nine relocations are alike; what the rows use is their place, and with it which of them
    // are neighbours in the list.
    for (int k = 0; k < 9; ++k) relocations.add(piecePos, &t, 1);
    enum : uint8_t { MOV = 59, ADD = 2 };
    const struct {
        const char* name;
        bool inRun;
        uint8_t op;
        std::vector<Operand> operands;
        uint32_t code;
        bool allows;
        // The lower place of the relocations that remain, or 0 for none. A relocation whose field
        // vanishes (0x13 in the code) is not counted: with places 1 and 3 and code 0x000513, only
        // 1 remains.
        uint32_t first;
        // Set when the relocation after first is carried as well. One place and this flag describe
        // both, which is why 1 and 2 are allowed in either operand order and 1 and 3 are refused.
        bool second;
    } cases[] = {
        {"no relocation, outside a run", false, MOV, {{12, 5, 0}, {16, 0, 0}}, 0x020000, true, 0, false},
        {"a relocated immediate outside a run", false, MOV, {{12, 0, 1}, {16, 0, 0}}, 0x020000, false, 0, false},
        {"a relocated immediate whose value stays", true, MOV, {{12, 0, 1}, {16, 0, 0}}, 0x020000, true, 1, false},
        {"a relocated immediate whose value may move", true, MOV, {{12, 0, 9}, {16, 0, 0}}, 0x020000, false, 0, false},
        {"an immediate that keeps its field moves along", true, MOV, {{12, 0, 9}, {20, 8, 0}}, 0x000005, true, 9,
         false},
        {"two relocated operands", true, MOV, {{12, 0, 1}, {20, 0, 2}}, 0x020005, true, 1, true},
        {"two relocated operands the other way round", true, MOV, {{12, 0, 2}, {20, 0, 1}}, 0x020005, true, 1, true},
        {"two relocations apart in the list", true, MOV, {{12, 0, 1}, {20, 0, 3}}, 0x020005, false, 0, false},
        {"a field that goes takes its relocation", true, MOV, {{20, 0, 1}, {16, 0, 0}}, 0x001300, true, 0, false},
        {"of two, the one whose field goes", true, MOV, {{20, 8, 1}, {20, 0, 3}}, 0x000513, true, 1, false},
        {"a relocated third operand", true, ADD, {{12, 5, 0}, {16, 1, 0}, {16, 2, 1}}, 0x020000, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StaysSF sf;
        sf.m_psd.wz_op = c.op, sf.m_psd.wz_size = 5;
        sf.m_psd.wz_eacnt = static_cast<uint8_t>(c.operands.size());
        for (size_t k = 0; k < c.operands.size(); ++k) {
            // The record is filled by hand because load takes a TestSF. The value goes into both
            // fields, as the kinds used here read one or the other.
            sf.m_ea[k] = PSDTBL_WZ_EA{};
            sf.m_ea[k].wz_type = c.operands[k].kind;
            sf.m_ea[k].wz_uval = sf.m_ea[k].wz_disp = c.operands[k].value;
            sf.m_ea[k].wz_rel = c.operands[k].relocation;
        }
        OTSFOptWZ::SFKept kept;
        EXPECT_EQ(sf.sf_relocationsAllow(c.code, c.inRun, &kept), c.allows);
        // The kept places are checked only for an allowed change; a refused one carries nothing.
        if (!c.allows) continue;
        EXPECT_EQ(kept.first, c.first);
        EXPECT_EQ(kept.second, c.second);
    }
}
