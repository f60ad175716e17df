// The DWARF tables on hand-made debug pieces: the abbreviation merge and the
// merged piece, the entry parser's relocation links and producer flags, a type
// named through .debug_str merged by its string, the public names of an
// entry that does not exist, an empty set of names, the replacement blocks
// and the LEB128 helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "DW/tests/dw_piece_test.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_datamove.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// One abbreviation table: 1 compile unit with producer and name, 2 base type
// named inline, 3 variable with a name and a type reference, 4 base type
// named in .debug_str, 5 compile unit with a name only.
std::vector<uint8_t> abbreviationTable() {
    Bytes t;
    t.u8(1).u8(DW_TAG_compile_unit).u8(1).u8(DW_AT_producer).u8(DW_FORM_string).u8(DW_AT_name).u8(DW_FORM_string).u8(0).u8(0);
    t.u8(2).u8(DW_TAG_base_type).u8(0).u8(DW_AT_name).u8(DW_FORM_string).u8(0).u8(0);
    t.u8(3).u8(0x34).u8(0).u8(DW_AT_name).u8(DW_FORM_string).u8(DW_AT_type).u8(DW_FORM_ref_addr).u8(0).u8(0);
    t.u8(4).u8(DW_TAG_base_type).u8(0).u8(DW_AT_name).u8(DW_FORM_strp).u8(0).u8(0);
    t.u8(5).u8(DW_TAG_compile_unit).u8(1).u8(DW_AT_name).u8(DW_FORM_string).u8(0).u8(0);
    t.u8(0);
    return t.b;
}

// A unit around its entries (version 2, address size 4).
std::vector<uint8_t> unit(const std::vector<uint8_t>& entries) {
    Bytes u;
    u.u32(static_cast<uint32_t>(entries.size()) + 7).u16(2).u32(0).u8(4).add(entries);
    return u.b;
}

class DWTablesTest : public DWPieceTest {
protected:
    // Parses an abbreviation piece and an info piece the way a module is parsed.
    void parse(CMPosition abbrev, CMPosition info, CMPosition str = nullptr) {
        DWMain& dw = dw_main();
        ASSERT_EQ(dw.dwarf_abbrev.createAbbrev(abbrev), 1);
        uint32_t before = dw.dwarf_info.getCount();
        ASSERT_EQ(dw.dwarf_info.createInfo(info, dw_managerAt(abbrev), str ? dw_managerAt(str) : nullptr), 1);
        CMPosition first = before ? dw.dwarf_info.findIndex(before) : dw.dwarf_info.getHeadPosition();
        ASSERT_EQ(dw_managerAt(info)->buildOffsetIndex(first, dw.dwarf_info.getCount() - before), 1);
    }
    // The abbreviation piece and the info piece of a unit "u" of the compiler
    // that holds one base type "int".
    void intUnitPieces(CMPosition& abbrev, CMPosition& info) {
        Bytes e;
        e.u8(1).str("Mordask KXC:t").str("u").u8(2).str("int").u8(0);
        abbrev = piece(".debug_abbrev", abbreviationTable());
        info = piece(".debug_info", unit(e.b));
    }
    static DWInformation* entry(uint32_t index) {
        return DWInformationList::at(dw_main().dwarf_info.findIndex(index));
    }
};

TEST_F(DWTablesTest, AbbreviationTablesMergeIntoOne) {
    std::vector<uint8_t> table = abbreviationTable();
    // The second piece: the same declarations under other codes, and one of
    // them with another form.
    Bytes other;
    other.u8(7).u8(DW_TAG_base_type).u8(0).u8(DW_AT_name).u8(DW_FORM_string).u8(0).u8(0);
    other.u8(8).u8(DW_TAG_base_type).u8(0).u8(DW_AT_name).u8(DW_FORM_strp).u8(0).u8(0);
    other.u8(9).u8(DW_TAG_base_type).u8(0).u8(DW_AT_name).u8(DW_FORM_string).u8(0x0b).u8(DW_FORM_data1).u8(0).u8(0);
    other.u8(0);
    CMPosition a = piece(".debug_abbrev", Bytes().add(table).add(table).b);  // two tables
    CMPosition b = piece(".debug_abbrev", other.b);
    DWMain& dw = dw_main();
    ASSERT_EQ(dw.dwarf_abbrev.createAbbrev(a), 1);
    ASSERT_EQ(dw.dwarf_abbrev.createAbbrev(b), 1);
    DWManager* ma = dw_managerAt(a);
    DWManager* mb = dw_managerAt(b);
    EXPECT_EQ(ma->m_positionList->getCount(), 2u);
    dw.dwarf_abbrev.mergeAll({ma, mb});
    dw.dwarf_abbrev.renumber();
    // Entries: a's first table 0..5, its second 6..11, b's 12..15.
    auto abbrev = [&](uint32_t i) { return DWAbbreviationList::at(dw.dwarf_abbrev.findIndex(i)); };
    for (uint32_t i = 6; i < 12; ++i) {
        EXPECT_EQ(abbrev(i)->Delete, 1) << i;
        EXPECT_EQ(abbrev(i)->MergePos, dw.dwarf_abbrev.findIndex(i - 6)) << i;
    }
    EXPECT_EQ(abbrev(12)->MergePos, dw.dwarf_abbrev.findIndex(1));
    EXPECT_EQ(abbrev(13)->MergePos, dw.dwarf_abbrev.findIndex(3));
    EXPECT_EQ(abbrev(14)->Delete, 0);  // one pair more: kept
    EXPECT_EQ(abbrev(15)->Delete, 1);  // a later terminating entry
    EXPECT_EQ(DWAbbreviationList::sameAbbreviation(dw.dwarf_abbrev.findIndex(12), dw.dwarf_abbrev.findIndex(1)), 1);
    EXPECT_EQ(DWAbbreviationList::sameAbbreviation(dw.dwarf_abbrev.findIndex(14), dw.dwarf_abbrev.findIndex(1)), 0);
    // The kept first terminating entry has code 0; the codes after it go on
    // without its number.
    EXPECT_EQ(abbrev(5)->AbbrevNo_A, 0u);
    EXPECT_EQ(abbrev(4)->AbbrevNo_A, 5u);
    EXPECT_EQ(abbrev(14)->AbbrevNo_A, 7u);
    ASSERT_EQ(dw.dwarf_abbrev.buildMergedPiece({ma, mb}), 1);
    // Five declarations of the first table, the one of b, the final zero.
    uint32_t expected = static_cast<uint32_t>(table.size()) + 9;
    EXPECT_EQ(ma->size(), expected);
    EXPECT_EQ(mb->size(), 0u);
    EXPECT_EQ(dw_read(ma->object(), ma->size() - 1, 1), 0u);
    EXPECT_EQ(abbrev(14)->DWManagerPtr, ma);
    EXPECT_EQ(dw_read(ma->object(), abbrev(14)->Contents, 1), 7u);
    EXPECT_EQ(abbrev(14)->findFormEntryType(0x0b), DW_FORM_data1);
}

// A relocation at no attribute's value (here inside the producer string)
// leaves the later relocations of the piece to their attributes.
TEST_F(DWTablesTest, UnmatchedRelocationDoesNotBlockTheLaterOnes) {
    Bytes e;
    e.u8(1).str("Mordask KXC:t").str("u");  // 11..27
    e.u8(2).str("int");                      // 28
    e.u8(3).str("v").u32(0);                 // 33, the reference at 36
    e.u8(0);
    CMPosition abbrev = piece(".debug_abbrev", abbreviationTable());
    CMPosition info = piece(".debug_info", unit(e.b));
    relocation(info, 14, 0);
    relocation(info, 36, 28);
    parse(abbrev, info);
    ASSERT_EQ(dw_main().dwarf_info.getCount(), 3u);
    DWInformation* v = entry(2);
    EXPECT_EQ(v->Contents, 33u);
    const DWRelocationLink* link = v->relocationAt(36);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Attribute, DW_AT_type);
    EXPECT_EQ(dw_main().m_relocations.getAddend(link->RelPos), 28);
    EXPECT_EQ(entry(0)->m_relocations, nullptr);
}

// memory=low: before the first parse the debug relocations come into memory,
// piece by piece in the order of the debug piece list and by offset within a
// piece, whatever order they were read in; they are found by piece and
// offset, a relocation added later too, and the parse links them as before.
// The next link keeps its tables on file again.
TEST_F(DWTablesTest, PagedRelocationListStandsInPieceAndOffsetOrder) {
    OBRelocationList* list = new OBPagedRelocationStore(1);
    delete m_frame->m_debugRelocations;
    m_frame->m_debugRelocations = list;
    DWRelocationList& r = dw_main().m_relocations;
    r.attach(list);
    Bytes e;
    e.u8(1).str("Mordask KXC:t").str("u");
    e.u8(2).str("int");
    e.u8(3).str("v").u32(0);  // the reference at 36
    e.u8(0);
    CMPosition abbrev = piece(".debug_abbrev", abbreviationTable());
    CMPosition info = piece(".debug_info", unit(e.b));
    CMPosition names = piece(".debug_pubnames", Bytes().u32(0).u32(0).u32(0).b);
    relocation(names, 4, 7);
    relocation(info, 36, 28);
    relocation(info, 14, 0);
    ASSERT_TRUE(list->isKeptOnFile());
    ASSERT_EQ(r.replaceWithPagedForm(m_model->m_debugPieces.m_pieces), 1);
    EXPECT_TRUE(r.isPagedForm());
    EXPECT_FALSE(list->isKeptOnFile());
    EXPECT_EQ(m_frame->m_debugRelocations, list);
    ASSERT_EQ(list->getCount(), 3u);
    DWRelPos first = r.findFirstRelocation(info);
    ASSERT_EQ(first, 1u);
    EXPECT_EQ(r.offsetOf(first), 14u);
    DWRelPos second = r.nextRelocationOfPiece(first);
    EXPECT_EQ(r.offsetOf(second), 36u);
    EXPECT_EQ(r.getAddend(second), 28);
    EXPECT_EQ(r.nextRelocationOfPiece(second), 0u);
    EXPECT_EQ(r.findRelocationAt(36, first), second);
    EXPECT_EQ(r.findRelocationAt(20, first), 0u);
    EXPECT_EQ(r.findFirstRelocation(abbrev), 0u);
    EXPECT_EQ(r.getAddend(r.findFirstRelocation(names)), 7);
    CMPosition late = piece(".debug_info", unit(e.b));
    relocation(late, 36, 3);
    DWRelPos added = r.findFirstRelocation(late);
    ASSERT_NE(added, 0u);
    EXPECT_EQ(r.getAddend(r.findRelocationAt(36, added)), 3);
    parse(abbrev, info);
    const DWRelocationLink* link = entry(2)->relocationAt(36);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Attribute, DW_AT_type);
    EXPECT_EQ(link->RelPos, second);
    dw_main().reset();
    list->clear();
    EXPECT_TRUE(list->isKeptOnFile());
}

// The second unit names no producer: it takes no part in the merge, whatever
// the unit before it was.
TEST_F(DWTablesTest, UnitWithoutProducerKeepsOutOfTheMerge) {
    Bytes first, second;
    first.u8(1).str("Mordask KXC:t").str("a").u8(2).str("int").u8(0);
    second.u8(5).str("b").u8(2).str("int").u8(0);
    std::vector<uint8_t> table = abbreviationTable();
    CMPosition abbrev = piece(".debug_abbrev", Bytes().add(table).add(table).b);
    CMPosition info = piece(".debug_info", Bytes().add(unit(first.b)).add(unit(second.b)).b);
    parse(abbrev, info);
    ASSERT_EQ(dw_main().dwarf_info.getCount(), 4u);
    EXPECT_EQ(entry(0)->Status & (DWS_P2 | DWS_P40), DWS_P2 | DWS_P40);
    EXPECT_EQ(entry(1)->Status & DWS_P40, DWS_P40);
    EXPECT_EQ(entry(2)->Status & DWS_P40, 0);
    EXPECT_EQ(entry(3)->Status & DWS_P40, 0);
    EXPECT_EQ(dw_main().dwarf_info.mergeTypes(), 1);
    EXPECT_EQ(entry(3)->Status & DWS_REMOVED, 0);
}

// Two base types whose names stand in .debug_str at different offsets are
// equal by their strings.
TEST_F(DWTablesTest, TypeNamedInStringSectionMergesByItsString) {
    Bytes first, second;
    first.u8(1).str("Mordask KXC:t").str("a").u8(4).u32(0).u8(0);  // the name's offset at 29
    second.u8(1).str("Mordask KXC:t").str("b").u8(4).u32(0).u8(0);
    std::vector<uint8_t> table = abbreviationTable();
    CMPosition abbrev = piece(".debug_abbrev", Bytes().add(table).add(table).b);
    std::vector<uint8_t> u1 = unit(first.b);
    CMPosition info = piece(".debug_info", Bytes().add(u1).add(unit(second.b)).b);
    CMPosition str = piece(".debug_str", Bytes().str("long").str("int").str("int").b);
    relocation(info, 29, 5);
    relocation(info, static_cast<uint32_t>(u1.size()) + 29, 9);
    DWMain& dw = dw_main();
    parse(abbrev, info, str);
    dw.dwarf_abbrev.mergeAll({dw_managerAt(abbrev)});
    dw.dwarf_abbrev.renumber();
    EXPECT_STREQ(entry(1)->getNameString(), "int");
    ASSERT_EQ(dw.dwarf_info.mergeTypes(), 1);
    EXPECT_EQ(entry(1)->Status & DWS_REMOVED, 0);
    EXPECT_EQ(entry(3)->Status & DWS_REMOVED, DWS_REMOVED);
    EXPECT_EQ(entry(3)->MergeEntry, dw.dwarf_info.findIndex(1));
    // The revision list: offsets behind the removed entry move by its size.
    DWManager* m = dw_managerAt(info);
    ASSERT_EQ(m->buildReviseList(), 1);
    uint32_t removedAt = entry(3)->FileOffset;
    EXPECT_EQ(m->getShift(removedAt - 1), 0u);
    EXPECT_EQ(m->getShift(removedAt), entry(3)->Size);
}

// A public name whose entry offset names no entry ends the link with an
// internal error instead of dropping the rest of its set.
TEST_F(DWTablesTest, PublicNameOfNoEntryIsAnError) {
    CMPosition abbrev, info;
    intUnitPieces(abbrev, info);
    Bytes names;
    names.u32(0).u16(2).u32(0).u32(0).u32(99).str("x").u32(0);
    names.b[3] = static_cast<uint8_t>(names.size() - 4);
    CMPosition pub = piece(".debug_pubnames", names.b);
    relocation(pub, 6, 0);
    parse(abbrev, info);
    dw_managerAt(pub)->m_infoPiece = OBSectionSubList::at(info);
    std::string printed = refused([&] { dw_main().dwarf_pubnames.createPubname(pub); });
    EXPECT_NE(printed.find("(3060)"), std::string::npos) << printed;
}

// The walks over an entry's attributes and over a symbol's relocations end the
// link on a record they cannot have: an entry read by no abbreviation, an
// external flag to clear on an entry without one, a search for no symbol, and
// a search whose hash names a relocation the list no longer holds.
TEST_F(DWTablesTest, WalksRefuseRecordsTheyCannotHave) {
    CMPosition abbrev, info;
    intUnitPieces(abbrev, info);
    parse(abbrev, info);
    DWInformation unread;
    // A relocation of a line piece against the global "v", entered in the hash of
    // names; the list then gives it up behind the hash's back.
    const char names[] = "\0v";
    uint8_t symbols[32] = {};
    cm_set4(symbols + 16, 1, CM_BIG_ENDIAN);
    symbols[16 + 12] = 0x10;
    cm_set2(symbols + 16 + 14, 0xFFF1, CM_BIG_ENDIAN);
    CMPosition first = nullptr;
    ASSERT_TRUE(m_model->m_symbols.createSymbolList(symbols, 2, CM_BIG_ENDIAN, reinterpret_cast<const uint8_t*>(names),
                                                    sizeof names, nullptr, 0, m_module, nullptr, 0, 0, 0, first));
    CMPosition v = first->m_next;
    OBRelocationTerm term;
    term.m_type = 1;
    term.m_symbol = v;
    ASSERT_EQ(m_frame->m_debugRelocations->add(piece(".debug_line", Bytes().u32(0).b), &term, 1), 0u);
    DWRelocationList& relocations = dw_main().m_relocations;
    ASSERT_EQ(relocations.buildSymbolHash(), 1);
    uint32_t cursor = 0;
    EXPECT_EQ(relocations.findSymbolLoc(v, ".debug_line", cursor), 1u);
    struct Refusal {
        const char* code;
        const char* text;
        std::function<void()> call;
    } refusals[] = {
        {"(3555)", "DWAbbreviationList POSITION is null.",
         [&] { dw_forEachAttribute(unread, [](uint32_t, uint32_t, uint32_t) { return true; }); }},
        {"(3025)", "Illegal attribute name", [&] { entry(1)->changeExternalFlag(); }},
        {"(3580)", "Parameter is null.",
         [&] {
             uint32_t cursor = 0;
             dw_main().m_relocations.findSymbolLoc(nullptr, ".debug_info", cursor);
         }},
        {"(3589)", "relocation class pointer is null.",
         [&] {
             m_frame->m_debugRelocations->removeAfter(0);
             uint32_t again = 0;
             relocations.findSymbolLoc(v, ".debug_line", again);
         }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.code);
        std::string printed = refused(r.call);
        EXPECT_NE(printed.find(std::string("Internal error : ") + r.code), std::string::npos) << printed;
        EXPECT_NE(printed.find(r.text), std::string::npos) << printed;
    }
    // The entries read walk their attributes: the base type's one name.
    uint32_t attributes = 0;
    EXPECT_TRUE(dw_forEachAttribute(*entry(1), [&](uint32_t name, uint32_t, uint32_t) {
        EXPECT_EQ(name, static_cast<uint32_t>(DW_AT_name));
        ++attributes;
        return true;
    }));
    EXPECT_EQ(attributes, 1u);
}

// A set that held only the zero word keeps it.
TEST_F(DWTablesTest, EmptySetOfNamesKeepsItsZeroWord) {
    CMPosition abbrev, info;
    intUnitPieces(abbrev, info);
    Bytes names;
    names.u32(14).u16(2).u32(0).u32(0).u32(0);
    CMPosition pub = piece(".debug_pubnames", names.b);
    relocation(pub, 6, 0);
    parse(abbrev, info);
    DWManager* m = dw_managerAt(pub);
    m->m_infoPiece = OBSectionSubList::at(info);
    DWPubnameList& list = dw_main().dwarf_pubnames;
    ASSERT_EQ(list.createPubname(pub), 1);
    ASSERT_EQ(list.calculateAfterSize(m), 1);
    EXPECT_EQ(m->size(), 18u);
    std::vector<uint8_t> out;
    ASSERT_EQ(list.writePubnames(out, m->m_entryList), 1);
    ASSERT_EQ(out.size(), 18u);
    EXPECT_EQ(out[3], 14);
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), std::vector<uint8_t>(4, 0));
}

TEST(DWBlockGroupTest, RecordsInKeyOrder) {
    DWBlockGroup group;
    const uint8_t five[5] = {1, 2, 3, 4, 5}, one[1] = {9}, two[2] = {7, 7};
    group.setBlock(10, 4, 1, one);
    group.setBlock(4, 2, 5, five);
    DWBlockRecord* again = group.setBlock(4, 3, 2, two);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_oldSize, 2u);  // the first old size stays
    EXPECT_EQ(again->m_newSize, 2u);
    group.removeBlock(6);  // not there: nothing changes
    uint32_t size = 0;
    const uint8_t* bytes = nullptr;
    EXPECT_EQ(group.findBlock(4, size, bytes), 1);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(group.findBlock(5, size, bytes), 0);
    group.setBlock(4, 2, 5, five);
    OBSectionInfo info;
    OBSectionSub piece(info);
    DWManager manager(&piece);
    int32_t running = 0;
    EXPECT_EQ(group.addRevisions(manager, 0, running), 0);
    const CMPagedTable::Leaf* r = manager.m_revise.first();
    ASSERT_NE(r, nullptr);
    // Three bytes more at 4: what follows moves up by three.
    EXPECT_EQ(r->m_key, 6u);
    EXPECT_EQ(static_cast<int32_t>(r->m_data[0]), -3);
    r = manager.m_revise.next(r);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_key, 14u);
    EXPECT_EQ(r->m_data[0], 0u);
    EXPECT_EQ(static_cast<int32_t>(manager.getShift(13)), -3);
    EXPECT_EQ(manager.getShift(5), 0u);
}

TEST(DWLeb128Test, SizesAndEncoding) {
    struct Case {
        uint32_t value;
        uint32_t size;
    } cases[] = {{0, 1}, {127, 1}, {128, 2}, {16383, 2}, {16384, 3}, {0xFFFFFFFFu, 5}};
    for (const Case& c : cases) {
        uint8_t b[5];
        EXPECT_EQ(sizeOfULEB128(c.value), c.size) << c.value;
        EXPECT_EQ(encodeULEB128(c.value, b), c.size) << c.value;
        OBObject o(b, c.size);
        uint32_t at = 0;
        EXPECT_EQ(dw_readULEB128(&o, at), c.value);
        EXPECT_EQ(at, c.size);
    }
    EXPECT_EQ(sizeOfSLEB128(63), 1u);
    EXPECT_EQ(sizeOfSLEB128(64), 2u);
    EXPECT_EQ(sizeOfSLEB128(-64), 1u);
    EXPECT_EQ(sizeOfSLEB128(-65), 2u);
    const uint8_t minus[] = {0x7F};
    OBObject o(minus, 1);
    uint32_t at = 0;
    EXPECT_EQ(dw_readSLEB128(&o, at), -1);
}
}  // namespace

// The address ranges of a unit: four tuples after the header and its pad (the
// tuples stand at a multiple of their size), each relocated against the
// section symbol of one code piece.  Deletions, an insertion and replacements
// change the sizes by how the edited stretch lies against each range; the
// sizes and the length follow, the deleted tuples are left out of the output
// and, for a relocatable output, out of the relocation offsets.
TEST_F(DWTablesTest, AddressRangesFollowEdits) {
    CMPosition abbrev, info;
    intUnitPieces(abbrev, info);
    parse(abbrev, info);
    OBSectionInfo codeInfo;
    codeInfo.m_name = static_cast<uint32_t>(m_model->m_sectionNames.addString("P"));
    codeInfo.m_size = 0x100;
    CMPosition code = m_model->m_pieces.create(codeInfo);
    OBSymbol section;
    section.m_piece = code;
    CMList symbols;
    CMPosition symbol = symbols.addTail(&section);
    Bytes a;
    a.u32(0).u16(2).u32(0).u8(4).u8(0).u32(0);  // header and pad
    const uint32_t starts[] = {0x10, 0x40, 0x80, 0xC0}, sizes[] = {0x20, 0x20, 0x20, 0x20};
    for (int i = 0; i < 4; ++i) a.u32(0).u32(sizes[i]);
    a.u32(0).u32(0);
    a.b[3] = static_cast<uint8_t>(a.size() - 4);
    CMPosition ranges = piece(".debug_aranges", a.b);
    auto relocate = [&](uint32_t offset, int32_t addend, CMPosition to) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_addend = addend;
        t.m_offset = offset;
        t.m_symbol = to;
        ASSERT_EQ(m_frame->m_debugRelocations->add(ranges, &t, 1), 0u);
    };
    relocate(6, 0, nullptr);
    for (uint32_t i = 0; i < 4; ++i) relocate(16 + 8 * i, static_cast<int32_t>(starts[i]), symbol);
    DWManager* m = dw_managerAt(ranges);
    m->m_infoPiece = OBSectionSubList::at(info);
    DWMain& dw = dw_main();
    ASSERT_EQ(dw.dwarf_aranges.createArange(ranges), 1);
    ASSERT_EQ(dw.dwarf_aranges_sub.getCount(), 4u);
    DWArangeSet* set = DWArangeList::at(m->m_entryList);
    EXPECT_EQ(set->Pad, 4u);
    EXPECT_EQ(set->Info_pos, dw.dwarf_info.getHeadPosition());
    auto tuple = [&](uint32_t i) { return DWArangeSubList::at(dw.dwarf_aranges_sub.findIndex(i)); };
    EXPECT_EQ(tuple(0)->Contents, 16u);
    EXPECT_EQ(tuple(3)->Continue, 0);

    struct Edit {
        const char* name;
        int kind;
        uint32_t subOffset, offset, size, newSize;
        uint32_t tuple, expected;
        uint8_t status;
        bool changes;
    };
    const Edit edits[] = {
        {"before the range", 0, 0, 0x08, 0x08, 0, 0, 0x20, 0, false},
        {"inside", 0, 0, 0x14, 0x08, 0, 0, 0x18, 0, true},
        {"after its end", 0, 0, 0x28, 0x08, 0, 0, 0x18, 0, false},
        {"over its start", 0, 0, 0x38, 0x10, 0, 1, 0x18, 0, true},
        {"insertion elsewhere than the range's start", 1, 0x40, 0xA0, 0x06, 0, 2, 0x20, 0, false},
        {"insertion at the end of the range that starts there", 1, 0x80, 0xA0, 0x06, 0, 2, 0x26, 0, true},
        {"replacement by more", 2, 0, 0xC4, 0x04, 0x0A, 3, 0x26, 0, true},
        {"replacement by nothing is a deletion", 2, 0, 0xC4, 0x04, 0, 3, 0x22, 0, true},
        {"over the whole range", 0, 0, 0x30, 0x40, 0, 1, 0, DWAR_DELETED, true},
    };
    for (const Edit& x : edits) {
        CMPosition changed = dw.dwarf_aranges_sub.updateObjectSize3(x.kind, nullptr, code, x.subOffset, x.offset,
                                                                     x.size, x.newSize);
        EXPECT_EQ(tuple(x.tuple)->Size, x.expected) << x.name;
        EXPECT_EQ(tuple(x.tuple)->Status, x.status) << x.name;
        EXPECT_EQ(changed, x.changes ? set->Info_pos : nullptr) << x.name;
    }
    EXPECT_EQ(dw_classifyRange(0x10, 0x30, 0x30, 0x38), DWRANGE_AFTER);
    EXPECT_EQ(dw_classifyRange(0x10, 0x30, 0x08, 0x10), DWRANGE_BEFORE);
    EXPECT_EQ(dw_classifyRange(0x10, 0x30, 0x20, 0x40), DWRANGE_COVERS_END);

    // Three tuples left: 8 + 4 + 3 x 8 + the terminator.
    ASSERT_EQ(dw.dwarf_aranges.calculateSize(), 1);
    EXPECT_EQ(set->Length, 44u);
    EXPECT_EQ(m->size(), 48u);
    std::vector<uint8_t> out;
    ASSERT_EQ(dw.dwarf_aranges.writeAranges(out, m->m_entryList), 1);
    ASSERT_EQ(out.size(), 48u);
    EXPECT_EQ(out[3], 44);
    EXPECT_EQ(out[23], 0x18);  // the first tuple's size
    EXPECT_EQ(out[31], 0x26);  // the third one's, the second being gone
    dw.dwarf_aranges_sub.reviseRelocation();
    DWRelocationList& r = dw.m_relocations;
    EXPECT_EQ(r.offsetOf(tuple(0)->Relo_pos), 16u);
    EXPECT_EQ(r.offsetOf(tuple(2)->Relo_pos), 24u);
    EXPECT_EQ(r.offsetOf(tuple(3)->Relo_pos), 32u);
}

// The code ranges of lexical blocks follow deletions: a deletion inside a
// block shortens it, one over its start moves its start there, one over all
// of it removes it with its relocations; an entry reached again through its
// other address relocation is not changed twice.
TEST_F(DWTablesTest, LexicalBlocksFollowDeletions) {
    Bytes t;
    t.u8(1).u8(DW_TAG_compile_unit).u8(1).u8(DW_AT_producer).u8(DW_FORM_string).u8(DW_AT_name).u8(DW_FORM_string).u8(0).u8(0);
    t.u8(6).u8(DW_TAG_lexical_block).u8(0).u8(DW_AT_low_pc).u8(DW_FORM_addr).u8(DW_AT_high_pc).u8(DW_FORM_addr).u8(0).u8(0);
    t.u8(0);
    Bytes e;
    e.u8(1).str("Mordask KXC:t").str("u");          // at 11
    e.u8(6).u32(0).u32(0).u8(6).u32(0).u32(0).u8(0);  // blocks at 28 and 37
    CMPosition abbrev = piece(".debug_abbrev", t.b);
    CMPosition info = piece(".debug_info", unit(e.b));
    OBSymbol code;  // a code symbol at 0: the addends are the addresses
    CMList symbols;
    CMPosition symbol = symbols.addTail(&code);
    for (auto [at, address] : {std::make_pair(29u, 0x100), std::make_pair(33u, 0x140), std::make_pair(38u, 0x100),
                               std::make_pair(42u, 0x140)}) {
        OBRelocationTerm r;
        r.m_type = 1;
        r.m_offset = at;
        r.m_addend = address;
        r.m_symbol = symbol;
        ASSERT_EQ(m_frame->m_debugRelocations->add(info, &r, 1), 0u);
    }
    parse(abbrev, info);
    DWMain& dw = dw_main();
    DWRelocationList& r = dw.m_relocations;
    CMPosition one = dw.dwarf_info.findIndex(1), two = dw.dwarf_info.findIndex(2);
    DWRelPos low = entry(1)->relocationOf(DW_AT_low_pc), high = entry(1)->relocationOf(DW_AT_high_pc);
    ASSERT_NE(low, 0u);
    auto deletion = [&](CMPosition block, uint32_t at, uint32_t size, DWRelPos through) {
        return dw.dwarf_info.updateObjectSize(DW_CHANGE_DELETE, block, info, symbol, at, size, 0, 0, 0, DW_STACK_NONE,
                                              through);
    };
    auto span = [&](uint32_t index) {
        return std::make_pair(r.getTargetAddress(entry(index)->relocationOf(DW_AT_low_pc)),
                              r.getTargetAddress(entry(index)->relocationOf(DW_AT_high_pc)));
    };
    ASSERT_EQ(deletion(one, 0x120, 0x10, low), 1);
    EXPECT_EQ(span(1), std::make_pair(0x100u, 0x130u));
    // Reached again through its high address: nothing more, the mark goes.
    ASSERT_EQ(deletion(one, 0x120, 0x10, high), 1);
    EXPECT_EQ(span(1), std::make_pair(0x100u, 0x130u));
    EXPECT_EQ(r.getStatus(high) & DWRelocationList::HANDLED, 0);
    ASSERT_EQ(deletion(two, 0xF8, 0x10, entry(2)->relocationOf(DW_AT_low_pc)), 1);
    EXPECT_EQ(span(2), std::make_pair(0xF8u, 0x130u));
    ASSERT_EQ(deletion(one, 0xF0, 0x60, low), 1);
    EXPECT_TRUE(entry(1)->Status & DWS_REMOVED);
    EXPECT_TRUE(r.getStatus(low) & DWRelocationList::DELETED);
    EXPECT_TRUE(r.getStatus(high) & DWRelocationList::DELETED);
    EXPECT_FALSE(entry(2)->Status & DWS_REMOVED);  // the next block at the same depth stays
}

// A data move of the linker core splits a data piece: the address range of
// the old piece gives up the bytes that moved, and a tuple for the new piece
// covers them (once per new piece, whatever the move list repeats).
TEST_F(DWTablesTest, MovedDataTakesItsAddressRange) {
    CMPosition abbrev, info;
    intUnitPieces(abbrev, info);
    parse(abbrev, info);
    auto dataPiece = [&](uint32_t size) {
        OBSectionInfo d;
        d.m_name = static_cast<uint32_t>(m_model->m_sectionNames.addString("D"));
        d.m_size = size;
        CMPosition p = m_model->m_pieces.create(d);
        CMPosition s = m_model->m_symbols.insertSymbolBefore(nullptr, p, nullptr, d.m_name, "D");
        OBSymbolList::at(s)->m_info = STT_SECTION;
        return std::make_pair(p, s);
    };
    auto [data, dataSymbol] = dataPiece(0x20);
    auto [moved, movedSymbol] = dataPiece(0);
    Bytes a;
    a.u32(0).u16(2).u32(0).u8(4).u8(0).u32(0).u32(0).u32(0x20).u32(0).u32(0);
    a.b[3] = static_cast<uint8_t>(a.size() - 4);
    CMPosition ranges = piece(".debug_aranges", a.b);
    for (auto [offset, symbol] : {std::make_pair(6u, CMPosition(nullptr)), std::make_pair(16u, dataSymbol)}) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = offset;
        t.m_symbol = symbol;
        ASSERT_EQ(m_frame->m_debugRelocations->add(ranges, &t, 1), 0u);
    }
    DWManager* m = dw_managerAt(ranges);
    m->m_infoPiece = OBSectionSubList::at(info);
    DWMain& dw = dw_main();
    ASSERT_EQ(dw.dwarf_aranges.createArange(ranges), 1);
    OBDataMoveList moves;
    moves.add(data, moved, 8);
    moves.add(data, moved, 8);  // the same new piece again
    moves.add(data, data);      // stayed
    EXPECT_EQ(dw.daMoveObjectList(moves), 1);
    ASSERT_EQ(dw.dwarf_aranges_sub.getCount(), 2u);
    const DWArangeTuple* old = DWArangeSubList::at(dw.dwarf_aranges_sub.findIndex(0));
    const DWArangeTuple* made = DWArangeSubList::at(dw.dwarf_aranges_sub.findIndex(1));
    EXPECT_EQ(old->Size, 0x18u);
    EXPECT_EQ(made->Size, 8u);
    EXPECT_EQ(made->Status, DWAR_MOVED);
    EXPECT_EQ(dw.m_relocations.symbolOf(made->Relo_pos), movedSymbol);
    // A piece that no tuple names moves nothing.
    EXPECT_EQ(dw.daMoveObject(info, 0, 8, data, 0, 8), 0);
    ASSERT_EQ(dw.dwarf_aranges.calculateSize(), 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(dw.dwarf_aranges.writeAranges(out, m->m_entryList), 1);
    EXPECT_EQ(out.size(), 40u);  // the header and its pad, two tuples, the terminator
}

// The zero bytes after an unparsed .debug_frame piece join its last record:
// its last FDE, or the CIE that ends the piece; a piece that its records do
// not fill is left alone.
TEST_F(DWTablesTest, PadJoinsTheLastFrameRecord) {
    Bytes cie, fde;
    cie.u32(12).u32(0xFFFFFFFFu).u8(1).u8(0).u8(2).u8(0x7C).u8(0x0F).u8(0x0C).u8(0x0F).u8(0);
    fde.u32(12).u32(0).u32(0x1000).u32(0x20);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t at, length;
    };
    const std::vector<Case> cases = {
        {"an FDE last", Bytes().add(cie.b).add(fde.b).add(fde.b).b, 32, 14},
        {"a CIE last", Bytes().add(cie.b).add(fde.b).add(cie.b).b, 32, 14},
        {"a piece its records do not fill", Bytes().add(cie.b).add(fde.b).u8(0).b, 16, 12},
    };
    for (const Case& c : cases) {
        CMPosition p = piece(".debug_frame", c.bytes);
        padLastFde(dw_managerAt(p), 2);
        EXPECT_EQ(dw_read(dw_managerAt(p)->object(), c.at, 4), c.length) << c.name;
        EXPECT_EQ(dw_read(dw_managerAt(p)->object(), 16, 4), c.at == 16 ? c.length : 12u) << c.name;
    }
}

// Location lists: two lists, the second with relocated addresses; the unit
// says one-byte expression lengths but the piece reads with two, as the
// compilers write them.  A deleted list takes no room, the other moves up
// with its relocations, and the output holds its bytes; a relocated entry
// without the relocation of its end address is refused.
TEST_F(DWTablesTest, LocationListsAreWrittenFromTheirEntries) {
    CMPosition info = piece(".debug_info", unit(Bytes().u8(0).b));
    DWUnit* u = DWUnitList::at(dw_main().dwarf_unit.newUnit());
    u->piece = dw_managerAt(info);
    u->addressSize = 4;
    u->locBlockSize = 1;
    u->locLow = 0;
    u->locHigh = 0x100;
    Bytes first, second;
    first.u32(2).u32(8).u16(1).u8(0x54).u32(0x12).u32(0x1A).u16(1).u8(0x54).u32(0).u32(0);
    second.u32(0).u32(0x10).u16(2).u8(0x91).u8(0x08).u32(0).u32(0);
    CMPosition loc = piece(".debug_loc", Bytes().add(first.b).add(second.b).b);
    dw_managerAt(loc)->m_infoPiece = OBSectionSubList::at(info);
    uint32_t at = first.size();
    relocation(loc, at, 0x1000);
    relocation(loc, at + 4, 0x1010);
    DWLocationList& lists = dw_main().dwarf_loc;
    ASSERT_EQ(lists.createLocation(loc), 1);
    ASSERT_EQ(lists.getCount(), 5u);
    CMPosition one = dw_managerAt(loc)->m_entryList, two = lists.searchLocation(at, one);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(DWLocationList::at(one)->BlockSize, 2);
    EXPECT_EQ(DWLocationList::at(one)->EntrySize, 11u);
    EXPECT_EQ(DWLocationList::at(two)->OpcodeSize, 2u);
    EXPECT_NE(DWLocationList::at(two)->Relocation[1], 0u);
    EXPECT_TRUE(DWLocationList::at(two->m_next)->isEndOfList());
    lists.deleteLocation(one);
    ASSERT_EQ(lists.calculateSize(), 1);
    EXPECT_EQ(lists.getNewAddend(two), 0u);
    EXPECT_EQ(dw_managerAt(loc)->size(), second.size());
    std::vector<uint8_t> out;
    ASSERT_EQ(lists.outLocation(out, one), 1);
    EXPECT_EQ(out, second.b);
    lists.updateRelocationOffset();
    EXPECT_EQ(dw_main().m_relocations.offsetOf(DWLocationList::at(two)->Relocation[1]), 4u);

    // A relocated range whose stored addresses are 0 is a range, not an end.
    Bytes zero;
    zero.u32(0).u32(0).u16(2).u8(0x91).u8(0x6C).u32(0).u32(0);
    CMPosition relocatedZero = piece(".debug_loc", zero.b);
    dw_managerAt(relocatedZero)->m_infoPiece = OBSectionSubList::at(info);
    relocation(relocatedZero, 0, 0x1000);
    relocation(relocatedZero, 4, 0x1000);
    ASSERT_EQ(lists.createLocation(relocatedZero), 1);
    const DWLocation* range = DWLocationList::at(dw_managerAt(relocatedZero)->m_entryList);
    EXPECT_EQ(range->OpcodeSize, 2u);
    EXPECT_EQ(range->BlockSize, 2);
    EXPECT_NE(range->Relocation[1], 0u);

    dw_main().reset();
    CMPosition lone = piece(".debug_loc", second.b);
    dw_managerAt(lone)->m_infoPiece = OBSectionSubList::at(info);
    DWUnit* again = DWUnitList::at(dw_main().dwarf_unit.newUnit());
    again->piece = dw_managerAt(info);
    again->addressSize = 4;
    again->locBlockSize = 2;
    again->locLow = 0;
    again->locHigh = 0x100;
    relocation(lone, 0, 0x1000);
    std::string printed = refused([&] { lists.createLocation(lone); });
    EXPECT_NE(printed.find("(3090)"), std::string::npos) << printed;
}

// Range lists: a piece that begins with an end of list is read; the range of
// code the optimizer deleted leaves the piece, the lists after it move up;
// a begin without the relocation of its end is refused.
TEST_F(DWTablesTest, RangeListsLeaveOutRemovedCode) {
    CMPosition info = piece(".debug_info", unit(Bytes().u8(0).b));
    DWUnit* u = DWUnitList::at(dw_main().dwarf_unit.newUnit());
    u->piece = dw_managerAt(info);
    u->addressSize = 4;
    u->rangesLow = 0;
    u->rangesHigh = 0x100;
    Bytes b;
    b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0x10).u32(0).u32(0);
    CMPosition ranges = piece(".debug_ranges", b.b);
    dw_managerAt(ranges)->m_infoPiece = OBSectionSubList::at(info);
    OBSymbol gone, kept;
    gone.m_status = 0x08;
    CMList symbols;
    CMPosition goneAt = symbols.addTail(&gone), keptAt = symbols.addTail(&kept);
    auto relocate = [&](uint32_t offset, CMPosition to) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_offset = offset;
        t.m_symbol = to;
        ASSERT_EQ(m_frame->m_debugRelocations->add(ranges, &t, 1), 0u);
    };
    relocate(8, goneAt);
    relocate(12, goneAt);
    relocate(24, keptAt);
    relocate(28, keptAt);
    DWRangesList& lists = dw_main().dwarf_ranges;
    ASSERT_EQ(lists.createRanges(ranges), 1);
    ASSERT_EQ(lists.getCount(), 5u);
    CMPosition first = dw_managerAt(ranges)->m_entryList;
    EXPECT_EQ(DWRangesList::at(first)->begin, 0u);
    EXPECT_NE(DWRangesList::at(first->m_next)->end, 0u);
    ASSERT_EQ(lists.calculateSize(), 1);
    EXPECT_EQ(dw_managerAt(ranges)->size(), 32u);
    bool ok;
    EXPECT_EQ(lists.getAfterEditOffset(first, 24, ok), 16u);
    EXPECT_TRUE(ok);
    std::vector<uint8_t> out;
    ASSERT_EQ(lists.writeRanges(out, first), 1);
    EXPECT_EQ(out.size(), 32u);
    EXPECT_EQ(out[23], 0x10);

    dw_main().reset();
    m_frame->m_debugRelocations->clear();
    dw_main().m_relocations.attach(m_frame->m_debugRelocations);
    CMPosition lone = piece(".debug_ranges", b.b);
    dw_managerAt(lone)->m_infoPiece = OBSectionSubList::at(info);
    DWUnit* again = DWUnitList::at(dw_main().dwarf_unit.newUnit());
    again->piece = dw_managerAt(info);
    again->addressSize = 4;
    again->rangesHigh = 0x100;
    again->rangesLow = 0;
    OBRelocationTerm t;
    t.m_type = 1;
    t.m_offset = 8;
    ASSERT_EQ(m_frame->m_debugRelocations->add(lone, &t, 1), 0u);
    std::string printed = refused([&] { lists.createRanges(lone); });
    EXPECT_NE(printed.find("(3090)"), std::string::npos) << printed;
}

// The update operations refuse a missing piece or symbol and a mode above 1
// with their own codes; equal sizes, an empty insertion and a move to the
// same place change nothing.
TEST_F(DWTablesTest, UpdateOperationArguments) {
    DWMain& dw = dw_main();
    OBSectionInfo codeInfo;
    codeInfo.m_name = static_cast<uint32_t>(m_model->m_sectionNames.addString("P"));
    CMPosition code = m_model->m_pieces.create(codeInfo);
    OBSymbol function;
    CMList symbols;
    CMPosition symbol = symbols.addTail(&function);
    struct Refusal {
        const char* code;
        std::function<void()> call;
    } refusals[] = {
        {"3504", [&] { dw.optDelete(code, symbol, 0, 0, 2, 2); }},
        {"3504", [&] { dw.optDelete(code, nullptr, 0, 0, 2, 0); }},
        {"3519", [&] { dw.optDelete(nullptr, 0, 0, 2); }},
        {"3520", [&] { dw.optInsert(nullptr, 0, 0, 2); }},
        {"3521", [&] { dw.optInsert(code, nullptr, 0, 0, 2); }},
        {"3510", [&] { dw.optChange(code, nullptr, 0, 0, 2, 4); }},
        {"3511", [&] { dw.optChange(nullptr, 0, 0, 2, 4); }},
        {"3509", [&] { dw.optChangeReg(code, nullptr, 1, 2); }},
        {"3506", [&] { dw.optMoveVariable(symbol, code, 0, 4, nullptr, 0, 4); }},
        {"3514", [&] { dw.optMoveProgram(symbol, nullptr, 0, 4, code, 0, 4); }},
        {"3524", [&] { dw.optUpdateEquRel(nullptr, 1, 2); }},
        {"3500", [&] { dw.editDelete(nullptr); }},
        {"3523", [&] { dw.editRename(nullptr, "x"); }},
    };
    for (const Refusal& r : refusals) {
        std::string printed = refused(r.call);
        EXPECT_NE(printed.find(std::string("(") + r.code + ")"), std::string::npos) << printed;
        EXPECT_NE(printed.find("parameter error."), std::string::npos) << printed;
    }
    EXPECT_EQ(dw.optChange(code, symbol, 0, 0, 4, 4), 1);
    EXPECT_EQ(dw.optInsertStack(code, symbol, 0, 0, 0, nullptr, 0, 0, 0, 0, DW_STACK_NONE), 1);
    EXPECT_EQ(dw.optMoveProgram(symbol, code, 0, 4, code, 0, 4), 1);
    // Nothing parsed: the operations find nothing to change.
    EXPECT_EQ(dw.optDelete(code, symbol, 0, 0, 2, 1), 1);
    EXPECT_EQ(dw.editDelete(symbol), 1);
}
