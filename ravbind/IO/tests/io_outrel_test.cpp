// The writer of the relocatable output with link information: the lookup of a
// module's relocation-table names, the write's parameter checks, the link
// information's blocks and block table, and the link state that a write puts back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "CM/tests/rb_test_util.h"
#include "IO/io_outrel.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
class IOOutRelTest : public RBTest {};

TEST_F(IOOutRelTest, RelocationTableNames) {
    CMMainFrame frame;
    IOOutRelFile file(*frame.m_model, *frame.m_programRelocations, *frame.m_debugRelocations);
    IOOutRelModule module(0, nullptr);
    module.m_relaNames = {{".rela.text", 17}, {".rela.debug_info", 40}};
    struct Case {
        const char* name;
        uint32_t index;
        const char* message;  // empty for none
    } cases[] = {
        {".rela.text", 17, ""},
        {".rela.debug_info", 40, ""},
        {nullptr, 0, "Illegal section name string "},
        {".rel", 0, "Illegal section name string "},
        {"", 0, "Illegal section name string "},
        {".rela", 0, "Section name not found "},  // five characters: long enough, no section
        {".rela.data", 0, "Section name not found "},
        {".rela.tex", 0, "Section name not found "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        uint32_t index = 1234;
        auto run = runCaptured([&] { index = file.getRELANameIndex(module, c.name); });
        // An internal error ends the run.
        EXPECT_EQ(run.second, *c.message != 0);
        if (*c.message) {
            EXPECT_NE(run.first.find("4000"), std::string::npos) << run.first;
            EXPECT_NE(run.first.find(c.message), std::string::npos) << run.first;
            EXPECT_NE(run.first.find("getRELANameIndex"), std::string::npos) << run.first;
            EXPECT_NE(run.first.find(strstr(c.message, "Illegal") ? "5811" : "5810"), std::string::npos) << run.first;
        } else {
            EXPECT_EQ(index, c.index);
            EXPECT_EQ(run.first, "");
        }
    }
}

TEST_F(IOOutRelTest, WriteParametersAreChecked) {
    CMMainFrame frame;
    IOOutRelFile file(*frame.m_model, *frame.m_programRelocations, *frame.m_debugRelocations);
    std::vector<uint8_t> buffer{1, 2, 3};
    struct Case {
        int type;
        std::vector<uint8_t>* buffer;
        const char* code;
        const char* message;
    } cases[] = {
        {1, nullptr, "5810", "Illegal Parameter"},
        {2, &buffer, "5811", "Illegal output type is specified "},
        {-1, &buffer, "5811", "Illegal output type is specified "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Both the write itself and the whole writer refuse before anything else.
        for (int whole = 0; whole < 2; ++whole) {
            auto run =
                runCaptured([&] { whole ? file.writeOutRelFile(c.type, c.buffer) : file.outPut(c.type, c.buffer); });
            EXPECT_TRUE(run.second);
            EXPECT_NE(run.first.find("4000"), std::string::npos) << run.first;
            EXPECT_NE(run.first.find(c.code), std::string::npos) << run.first;
            EXPECT_NE(run.first.find(c.message), std::string::npos) << run.first;
            EXPECT_NE(run.first.find("outPut"), std::string::npos) << run.first;
        }
    }
    EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3}));
}

// A link of no modules and no sections still has block 3 (its count of 0), so
// its block table has one entry; with builders that leave every block empty the
// link information is refused.
TEST_F(IOOutRelTest, LinkInformationBlocks) {
    CMMainFrame frame;
    frame.m_model->m_elfHeader.m_dataEncoding = CM_BIG_ENDIAN;
    IOOutRelFile file(*frame.m_model, *frame.m_programRelocations, *frame.m_debugRelocations);
    ASSERT_EQ(file.createLinkInfo(), 1);
    EXPECT_EQ(flushed(), "");
    const uint8_t head[8] = {0x7F, 'L', 'N', 'K', 1, 8, 0, 0};
    EXPECT_EQ(file.getLinkInfoHeader(), std::vector<uint8_t>(head, head + 8));
    // count 1; block 3 right after the 8-byte header and the 12-byte table.
    EXPECT_EQ(file.getBlockTable().m_bytes, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 20}));
    for (int b : {1, 2, 4, 5}) EXPECT_EQ(file.getBlock(b).size(), 0u) << b;
    EXPECT_EQ(file.getBlock(3).m_bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(file.getLinkInfoSize(), 24u);

    const IOLinkInfoBuilder empty = [](IOOutRelFile&, CMByteBuffer&) { return true; };
    const IOLinkInfoBuilder none[6] = {nullptr, empty, empty, empty, empty, empty};
    auto run = runCaptured([&] { file.createLinkInfo(none); });
    EXPECT_TRUE(run.second);
    EXPECT_NE(run.first.find("4000"), std::string::npos) << run.first;
    EXPECT_NE(run.first.find("5810"), std::string::npos) << run.first;
    EXPECT_NE(run.first.find("No module information block"), std::string::npos) << run.first;
    EXPECT_NE(run.first.find("createLinkInfo"), std::string::npos) << run.first;

    // A failing builder ends the build at once: the builders after it do not run.
    const IOLinkInfoBuilder fails = [](IOOutRelFile&, CMByteBuffer&) { return false; };
    const IOLinkInfoBuilder one = [](IOOutRelFile&, CMByteBuffer& block) {
        block.put4(1);
        return true;
    };
    const IOLinkInfoBuilder failing[6] = {nullptr, one, fails, one, one, one};
    EXPECT_EQ(file.createLinkInfo(failing), 0);
    EXPECT_EQ(file.getBlock(1).m_bytes, (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(file.getBlock(4).size(), 0u);
    EXPECT_EQ(file.getBlock(5).size(), 0u);
}

// A link of one module "m" of one ".text" piece of the given size and no
// symbols: the module's record and position, the piece and its section (null
// where the model refused one).
struct OnePieceModule {
    OBModule* record;
    CMPosition module, piece, section;
};
OnePieceModule addOnePieceModule(OBLinkModel& model, uint32_t size) {
    model.m_elfHeader.m_dataEncoding = CM_BIG_ENDIAN;
    OnePieceModule made{new OBModule("m"), nullptr, nullptr, nullptr};
    made.record->setFileName("m.obj");
    made.module = model.m_modules.add(made.record);
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(model.m_sectionNames.addString(".text"));
    info.m_type = 1;
    info.m_attribute = 6;
    info.m_align = 4;
    info.m_size = size;
    made.piece = model.m_pieces.create(info);
    if (!made.piece) return made;
    OBSectionSubList::at(made.piece)->m_module = made.module;
    made.section = model.m_sections.create(info, OBSectionSubList::at(made.piece));
    return made;
}

// One module of one piece and one symbol, after the link solved the symbol's
// value as an offset in its section: the image holds the module's own value and
// the piece at the module's address 0, and afterwards the link has its piece
// address, its symbol value and its switch back.
TEST_F(IOOutRelTest, WriteLeavesTheLinkAsItWas) {
    CMMainFrame frame;
    OBLinkModel& model = *frame.m_model;
    const OnePieceModule made = addOnePieceModule(model, 8);
    ASSERT_NE(made.section, nullptr);
    OBModule* record = made.record;
    CMPosition module = made.module, piece = made.piece;
    OBSectionSub* sub = OBSectionSubList::at(piece);
    OBSection* owner = OBSectionList::at(made.section);
    owner->m_address = 0x1000;
    sub->m_address = 0x1010;

    // The null symbol and a global "f" at 4 in the piece.
    const char strings[] = "\0f";
    std::vector<uint8_t> table(32, 0);
    cm_set4(&table[16], 1, CM_BIG_ENDIAN);
    cm_set4(&table[20], 4, CM_BIG_ENDIAN);
    table[28] = 0x12;  // global function
    cm_set2(&table[30], 1, CM_BIG_ENDIAN);
    OBLoadSection sections[2];
    sections[1].m_piece = piece;
    sections[1].m_kind = 0;
    CMPosition first = nullptr;
    ASSERT_TRUE(model.m_symbols.createSymbolList(table.data(), 2, CM_BIG_ENDIAN,
                                                 reinterpret_cast<const uint8_t*>(strings), sizeof strings, nullptr, 0,
                                                 module, sections, 2, 0, 0, first));
    record->m_firstSymbol = first;
    record->m_symbolCount = model.m_symbols.getCount();
    OBSymbol* f = nullptr;
    for (CMPosition p = model.m_symbols.getList().getHeadPosition(); p; p = p->m_next)
        if (OBSymbolList::at(p)->m_piece == piece) f = OBSymbolList::at(p);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->m_value, 4u);
    f->m_value = 0x14;  // solved: its offset in the section
    model.m_symbols.m_relocatableValues = 1;

    std::vector<uint8_t> out;
    IOOutRelFile file(model, *frame.m_programRelocations, *frame.m_debugRelocations);
    ASSERT_EQ(file.writeOutRelFile(1, &out), 1) << flushed();
    EXPECT_EQ(f->m_value, 0x14u);
    EXPECT_EQ(sub->m_address, 0x1010u);
    EXPECT_EQ(model.m_symbols.m_relocatableValues, 1);

    // The module image: its symbol table's entry of "f" and its piece's header.
    ASSERT_GE(out.size(), 36u);
    const uint32_t image = cm_get4(&out[32], CM_BIG_ENDIAN);
    ASSERT_GE(out.size(), image + 52u);
    const uint8_t* elf = &out[image];
    const uint32_t shoff = cm_get4(elf + 32, CM_BIG_ENDIAN);
    const uint16_t shnum = cm_get2(elf + 48, CM_BIG_ENDIAN);
    ASSERT_EQ(out.size(), image + shoff + 40u * shnum);
    bool seen = false;
    for (uint16_t k = 0; k < shnum; ++k) {
        const uint8_t* h = elf + shoff + 40 * k;
        const uint32_t type = cm_get4(h + 4, CM_BIG_ENDIAN), offset = cm_get4(h + 16, CM_BIG_ENDIAN);
        if (type == 1) {
            EXPECT_EQ(cm_get4(h + 12, CM_BIG_ENDIAN), 0u);  // the piece at the module's 0
        }
        if (type != 2) continue;
        seen = true;
        ASSERT_EQ(cm_get4(h + 20, CM_BIG_ENDIAN), 32u);
        EXPECT_EQ(cm_get4(elf + offset + 16 + 4, CM_BIG_ENDIAN), 4u);  // f's own value
    }
    EXPECT_TRUE(seen);
}

// An image whose offsets would pass 4 GB is refused while its headers are laid
// out, before a byte reaches the caller's buffer; a write that fails on the way
// leaves the caller's buffer empty, not holding half a container.
TEST_F(IOOutRelTest, ImageOffsetsAreCheckedBeforeAnyByte) {
    const uint32_t sizes[] = {0xFFFFFFF0u, 0xFFFFFFFFu - 52 + 1, 0xFFFFFFFFu - 52 - 40};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        CMMainFrame frame;
        ASSERT_NE(addOnePieceModule(*frame.m_model, size).section, nullptr);
        IOOutRelFile file(*frame.m_model, *frame.m_programRelocations, *frame.m_debugRelocations);
        std::vector<uint8_t> out{1, 2, 3};
        auto run = runCaptured([&] { file.writeOutRelFile(1, &out); });
        EXPECT_TRUE(run.second);
        EXPECT_NE(run.first.find("4000"), std::string::npos) << run.first;
        EXPECT_NE(run.first.find("5810"), std::string::npos) << run.first;
        EXPECT_NE(run.first.find("Illegal offset in module image"), std::string::npos) << run.first;
        EXPECT_NE(run.first.find("createSectionHeadersForRel"), std::string::npos) << run.first;
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    }

    CMMainFrame frame;
    ASSERT_NE(addOnePieceModule(*frame.m_model, 8).section, nullptr);
    IOOutRelFile file(*frame.m_model, *frame.m_programRelocations, *frame.m_debugRelocations);
    std::vector<uint8_t> out;
    ASSERT_EQ(file.writeOutRelFile(1, &out), 1) << flushed();
    ASSERT_FALSE(out.empty());
    // The built module's ".symtab" made to lie behind its piece: the write
    // meets it after the header, the tables and the piece.
    IOOutRelModule& module = file.modules().at(0);
    module.m_headers.at(module.m_symtab).m_offset = 52;
    auto run = runCaptured([&] { file.outPut(1, &out); });
    EXPECT_TRUE(run.second);
    EXPECT_NE(run.first.find("Illegal offset in module image"), std::string::npos) << run.first;
    EXPECT_NE(run.first.find("writeRelSymbolTableForRel"), std::string::npos) << run.first;
    EXPECT_TRUE(out.empty()) << out.size();
}
}  // namespace
